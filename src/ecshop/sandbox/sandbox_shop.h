// The sandbox shop: an EcShop-compatible administration back end and shop front end on 127.0.0.1.
//
// Tests, benchmarks and the demo-shop command run it in-process. It answers every request the
// back-end client sends (login, article form, article and category lists, goods links, batch
// deletion, category creation and removal, the editor's image upload) the way a real back end does,
// in a GBK or a UTF-8 flavour, records what it received, and can be told to misbehave.
//
// All text handed in and out of this class is internal text (GB18030 bytes); raw request bytes and
// file contents are bytes as received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace kc::ecshop {

enum class SandboxEncoding {
    kGbk, // pages, JSON and form fields in GBK; JSON carries the raw bytes
    kUtf8, // pages and form fields in UTF-8; JSON carries \uXXXX escapes
};

// Misbehaviour for reliability tests. Each share is a probability from 0 to 1 that one request gets
// that treatment; one draw per request decides, the shares counted in the order of the fields, so
// their sum above 1 leaves the later ones less (or no) room.
struct SandboxFaults {
    double errorShare = 0; // answered with status 500 and an error page
    double garbageShare = 0; // answered 200 with random bytes
    double resetShare = 0; // the answer's head and half its body are sent, then the connection closes
    double hangShare = 0; // nothing is sent for hangMs, then the connection closes without an answer
    double delayShare = 0; // answered normally after delayMs
    int hangMs = 150000; // past the client's 120 and 90 second time-outs
    int delayMs = 2000;
    bool postsOnly = false; // the faults hit only POST requests (form submissions), GET pages are served
};

// How the back end answers an article it added or edited.
enum class SandboxArticleAnswer {
    kPlain, // as 2.7.3 does: the message and the links "继续添加新文章" and "返回文章列表"; nothing names the article
    kWithAddress, // as later releases do: also the push script "push_zzbaidu('ADDRESS')" and a "查看文档" link
};

struct SandboxOptions {
    SandboxEncoding encoding = SandboxEncoding::kUtf8;
    std::string adminDir = "admin"; // without slashes round it; may hold inner slashes ("shop/admin")
    std::string user = "admin";
    std::string password = "admin123";
    // Further administrators (user, password) who may sign in besides user.
    std::vector<std::pair<std::string, std::string>> moreAccounts;
    std::string securityCode; // when not empty, the login's safecode field must equal it
    bool captcha = false; // when on, the login needs the captcha field equal to captchaCode
    std::string captchaCode = "8888";
    SandboxFaults faults;
    std::uint32_t seed = 1; // random source of faults, session ids and garbage
    // The loopback address to listen on (any 127.x.y.z). Cookies are kept per host, not per port, so
    // shops that clients of one process log into at the same time need addresses of their own.
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port of the host
    // The demo category tree (system and ordinary categories over two levels) and the three articles
    // of its information category. Off: the shop starts without categories and articles; the goods
    // 1 to 20 exist either way.
    bool demoData = true;
    bool recordRequests = true; // off for long benchmarks: Requests() then stays empty
    // The sitemap page's rebuild writes sitemaps.xml; off: the shop's folders cannot be written and it says
    // "生成站点地图失败".
    bool sitemapWritable = true;
    int threads = 16; // requests served at once; a hanging answer holds one until it ends
    SandboxArticleAnswer articleAnswer = SandboxArticleAnswer::kPlain;
    // After every this many added articles all sessions end, as when a 2.7.3 shop's database restarts (it keeps
    // its sessions in a MEMORY table): the next back-end page of every session is the login form. 0: never.
    int endSessionsEvery = 0;
    // Read once as each request arrives (a test's clock of events); the article the request adds keeps the reading
    // (SandboxArticle::arrival), which tells whether its request had left the client before a given instant.
    std::function<uint64_t()> arrivalClock;
};

// A file part of a received multipart form (filename= present, possibly empty).
struct SandboxFilePart {
    std::string name;
    std::string fileName; // internal text
    std::string contentType;
    std::string bytes;
};

// A form field as received, the value converted to internal text.
using SandboxField = std::pair<std::string, std::string>;

struct SandboxArticle {
    int id = 0;
    std::string title;
    int categoryId = 0;
    int articleType = 0; // 1: pinned to the top
    bool isOpen = true; // published on the front end
    std::string author;
    std::string keywords;
    std::string description;
    std::string content; // the body HTML (FCKeditor1)
    std::string linkUrl;
    std::string picture; // article_pic
    std::vector<int> linkedGoods;
    // The last accepted form of this article (insert or update), in arrival order.
    std::vector<SandboxField> fields;
    std::vector<SandboxFilePart> files;
    int updates = 0; // accepted act=update forms
    std::string addedBy; // the administrator whose session added it (empty for the seed data)
    uint64_t arrival = 0; // SandboxOptions::arrivalClock as the request that added it arrived (0 without one)
    // The text fields above hold what the shop's database kept: a GBK shop stores a character outside GBK, sent
    // as GB18030 bytes 95 32 82 36, as "?2?6"; a UTF-8 shop (MySQL's three-byte utf8) stores a character beyond
    // the Basic Multilingual Plane as "????". fields holds the form as it arrived.
};

enum SandboxCategoryType : int {
    kCategoryOrdinary = 1, // 普通分类
    kCategorySystem = 2, // 系统分类
    kCategoryShopInfo = 3, // 网店信息
    kCategoryHelp = 4, // 帮助分类
    kCategoryShopHelp = 5, // 网店帮助
};

struct SandboxCategory {
    int id = 0;
    std::string name;
    int parentId = 0;
    int type = kCategoryOrdinary;
    int level = 0; // 0 for top-level categories
    std::string keywords;
    std::string description;
    int sortOrder = 50;
    bool showInNav = false;
};

struct SandboxUpload {
    std::string fileName; // as stored, after renaming ("NAME(1).jpg")
    std::string url; // "/images/upload/Image/" + fileName
    std::string contentType; // as declared by the part
    std::string bytes;
    int code = 0; // 0, or 201 when the name was taken and the file renamed
};

// One request as it arrived, before any fault was applied.
struct SandboxRequest {
    std::string method;
    std::string target; // path and query, undecoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string fault; // "", "error", "garbage", "reset", "hang" or "delay"
};

class SandboxShop {
public:
    explicit SandboxShop(SandboxOptions options = {});
    ~SandboxShop(); // stops the shop
    SandboxShop(const SandboxShop&) = delete;
    SandboxShop& operator=(const SandboxShop&) = delete;

    // Binds the options' host and port (or a free port) and serves on threads of its own. False when
    // the host is not a loopback address, the port cannot be bound or the shop already runs.
    bool Start();
    // Ends hanging and delayed answers, closes the listening socket and waits for the server thread.
    void Stop();
    bool Running() const;
    // Answers one request as the shop's own server would, for a server shared by many stand-ins (which then never
    // starts the shop's own): on the caller's thread, as many at once as that server's threads.
    void Serve(const httplib::Request& request, httplib::Response& response);

    int Port() const;
    std::string ShopUrl() const; // "http://HOST:PORT"
    std::string AdminUrl() const; // ShopUrl() + "/" + admin directory
    const SandboxOptions& Options() const;

    // Snapshots of the shop's state; each may be called from any thread while the shop runs.
    std::vector<SandboxArticle> Articles() const; // in id order
    std::vector<SandboxCategory> Categories() const; // in list order (tree order)
    std::vector<SandboxUpload> Uploads() const; // in arrival order
    std::vector<SandboxRequest> Requests() const; // in arrival order
    void ClearRequests();
    size_t RequestCount() const; // counted even when requests are not recorded
    // Requests the shop is handling now (a delayed or hanging one until it ends): with none and no new ones, what
    // a killed client sent has all arrived and been done.
    int RequestsInProgress() const;
    // The goods the seed data holds (ids 1 to 20) and their names.
    std::vector<std::pair<int, std::string>> Goods() const;
    // One article by id; nullopt when there is none.
    std::optional<SandboxArticle> Article(int id) const;
    size_t ArticleCount() const;
    // Replaces every article with these (ids as given; later ones are numbered above the highest), as a test puts
    // a shop back into the state it had at some instant.
    void ReplaceArticles(std::vector<SandboxArticle> articles);

    // Adds a category of the given type (SandboxCategoryType) under parentId (0: top level) and
    // returns its new id; 0 when the name is empty, the parent does not exist or the id asked for is
    // taken. id 0 takes the next free id; another id (a copy of a real shop's tree) is kept, and later
    // ids continue above it. Unlike the back end's form, any type goes anywhere, so a test can lay out
    // whatever tree it needs.
    int AddCategory(std::string_view name, int parentId = 0, int type = kCategoryOrdinary, int id = 0);

    // The sitemap settings the shop keeps (the six fields of sitemap.php), and how often it was rebuilt.
    std::vector<std::pair<std::string, std::string>> SitemapSettings() const;
    void SetSitemapSettings(std::vector<std::pair<std::string, std::string>> settings);
    int SitemapRebuilds() const;
    // A file the front end serves at path ("/abc123.txt", an IndexNow key file).
    void SetFrontFile(const std::string& path, std::string bytes);

    void SetFaults(const SandboxFaults& faults);
    void SetCaptcha(bool on);
    // Ends every session now, as a restart of the shop's database does.
    void EndSessions();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kc::ecshop
