// The inside of the sandbox shop, shared by the files that answer its pages: the shop's state, one request as the
// handlers see it, and the handlers of each page (the back end's login, articles and categories, the front end).
#pragma once

#include "backend/sandbox/loopback_server.h"
#include "ecshop/sandbox/sandbox_codec.h"
#include "ecshop/sandbox/sandbox_pages.h"
#include "ecshop/sandbox/sandbox_shop.h"

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kc::ecshop {

inline constexpr const char* kSessionCookie = "ECSCP_ID";
inline constexpr const char* kUploadConnector = "/includes/fckeditor/editor/filemanager/connectors/php/upload.php";
inline constexpr const char* kUploadFolder = "/images/upload/Image/";
inline constexpr int kArticlesPerPage = 15;
inline constexpr int kGoodsCount = 20;

// Bytes of the GB18030 character starting at i (1, 2 or 4).
size_t SandboxCharLength(std::string_view text, size_t i);
std::string SandboxLowerAscii(std::string_view text);
// The editor connector's file-name cleaning: the base name only, without \ / | : ? * " < > and control
// characters, and every dot but the last turned into "_" so "a.php.jpg" cannot pass as a script.
// Walks whole characters: GBK trail bytes may equal "\" or "|".
std::string SandboxCleanUploadName(std::string_view name);
std::string SandboxImageContentType(std::string_view fileName);
// Text for a double-quoted script string.
std::string SandboxScriptString(std::string_view text);
// "返回上一页", the back end's link back.
const std::vector<SandboxLink>& SandboxBackLinks();

// One request, decoded once, before any lock is taken.
struct SandboxCall {
    const httplib::Request& request;
    uint64_t arrival; // the arrival clock's reading
    httplib::Response& response;
    std::string path; // percent-decoded bytes
    std::vector<SandboxFormField> query; // decoded, values in internal text
    std::vector<SandboxFormField>
        form; // body fields (urlencoded, or the multipart parts without a file), internal text
    std::vector<SandboxMultipartPart> parts; // every multipart part, bytes as received
    bool multipart = false;
};

struct SandboxShop::Impl {
    using Call = SandboxCall;

    explicit Impl(SandboxOptions opts)
        : options(std::move(opts))
        , faults(options.faults)
        , captcha(options.captcha)
        , random(options.seed)
    {
        Seed();
    }

    // ---- configuration, fixed for the shop's life ----
    const SandboxOptions options;

    // ---- shop state, guarded by mutex ----
    // Every handler holds the mutex only to read or change these; decoding, charset conversion and page
    // writing happen outside it, so concurrent sessions wait for each other only briefly.
    mutable std::mutex mutex;
    std::map<int, SandboxArticle> articles; // by id: the newest are at the end
    std::map<int, std::set<int>> articlesByCategory; // category id -> article ids
    std::map<std::pair<int, std::string>, int> titleIndex; // (category id, title) -> article id
    std::vector<SandboxCategory> categories; // creation order; Tree() gives the list order
    mutable std::vector<SandboxCategory> tree; // cached list order, levels filled in
    mutable bool treeValid = false;
    std::vector<SandboxUpload> uploads;
    std::unordered_map<std::string, size_t> uploadIndex; // file name -> index in uploads
    std::vector<SandboxRequest> requests;
    size_t requestCount = 0;
    std::atomic<int> inProgress{0}; // requests being handled (a delayed one until its answer is written)
    std::vector<std::pair<int, std::string>> goods;
    std::unordered_map<std::string, std::string> sessions; // session id → the user who signed in
    // Goods linked before their article exists. The back end keeps them for the administrator, not
    // for one session: the next accepted article of any session takes them all, which is why the
    // client links and submits under one lock.
    std::vector<int> pendingGoods;
    SandboxFaults faults;
    bool captcha;
    std::vector<std::pair<std::string, std::string>> sitemapSettings
        = {{"homepage_changefreq", "hourly"}, {"homepage_priority", "0.9"}, {"category_changefreq", "hourly"},
            {"category_priority", "0.8"}, {"content_changefreq", "weekly"}, {"content_priority", "0.7"}};
    int sitemapRebuilds = 0;
    std::string sitemapXml;
    std::map<std::string, std::string> frontFiles;
    std::mt19937 random;
    int nextArticleId = 1;
    int nextCategoryId = 1;
    int addedArticles = 0; // by the back end's form, for endSessionsEvery

    // ---- server ----
    backend::LoopbackServer server;

    bool Utf8() const { return options.encoding == SandboxEncoding::kUtf8; }
    const char* Charset() const { return Utf8() ? "utf-8" : "gbk"; }
    std::string FromWire(std::string_view bytes) const;
    std::string ToWire(std::string_view internal) const;

    // ---- state changes (mutex held) ----

    int AddCategoryLocked(std::string name, int parentId, int type, int id = 0);
    void IndexArticle(const SandboxArticle& article);
    void UnindexArticle(const SandboxArticle& article);
    void Seed();

    // ---- lookups (mutex held) ----

    SandboxCategory* FindCategory(int id);
    SandboxArticle* FindArticle(int id);
    const std::vector<SandboxCategory>& Tree() const;
    std::map<int, int> ArticleCounts() const;

    // ---- request parameters ----

    static std::string Param(const Call& call, std::string_view name);
    static std::vector<std::string> ParamList(const Call& call, std::string_view name);

    static std::string Host(const Call& call) { return call.request.get_header_value("Host"); }

    static std::string Cookie(const httplib::Request& request, std::string_view name);

    // ---- answers (no lock held) ----

    void SendHtml(Call& call, std::string_view page, int status = 200) const;
    void SendJson(Call& call, const std::string& json) const;
    void SendMessage(
        Call& call, std::string_view message, const std::vector<SandboxLink>& links, std::string_view extra = {}) const;
    static void Redirect(Call& call, const std::string& location);
    std::string JsonResult(int error, std::string_view message, const std::string& contentJson) const;

    // ---- sessions ----

    std::string NewSessionIdLocked();
    bool KnownAccount(const std::string& user, const std::string& password) const;
    std::string SessionUser(const httplib::Request& request) const;
    bool HasSession(const httplib::Request& request) const;
    bool AdminSession(const Call& call) const;

    // ---- pages of the back end ----

    void Privilege(Call& call);
    void Index(Call& call);
    void ArticleList(Call& call);

    bool NamesArticles() const { return options.articleAnswer == SandboxArticleAnswer::kWithAddress; }

    std::vector<SandboxLink> ArticleLinks(const Call& call, int id) const;
    std::string PushScript(const Call& call, int id) const;
    std::string AsStored(std::string_view text) const;
    void SubmitArticle(Call& call, bool update);
    void AddLinkGoods(Call& call);
    void BatchRemove(Call& call);
    void Article(Call& call);
    void InsertCategory(Call& call);
    void RemoveCategory(Call& call);
    void ArticleCategory(Call& call);
    void Admin(Call& call, std::string_view page);

    // ---- the sitemap page: its settings form, and the rebuild that posting it makes ----

    void Sitemap(Call& call);

    std::string ShopUrlOf() const { return "http://" + options.host + ":" + std::to_string(server.Port()); }

    // ---- the editor's upload connector ----

    void SendUploadResult(Call& call, int code, std::string_view url, std::string_view name, std::string_view message);
    void Upload(Call& call);

    // ---- the front end ----

    bool frontFileOf(const std::string& path) const;
    void Front(Call& call);
    void Route(Call& call);

    // ---- faults ----

    std::string DrawFaultLocked(SandboxFaults& drawn, bool post);
    std::string GarbageLocked();
    static void CutShort(httplib::Response& response);

    // ---- entry ----

    bool Start();
    void Stop();

    void Handle(const httplib::Request& request, httplib::Response& response);
};

} // namespace kc::ecshop
