// The sandbox shop's state and sessions, the answers every page writes, and the shop's public face.
#include "ecshop/sandbox/sandbox_shop_impl.h"

#include "text/char_helpers.h"
#include "text/literal.h"
#include "text/number_text.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace kc::ecshop {

// Gives the byte length of the GB18030 character starting at i, where i must be less than
// text.size(). A lead byte from 0x81 to 0xFE followed by a digit byte starts a four-byte sequence,
// which is clipped to the bytes left. Any other lead byte with a follower starts a two-byte
// character. A lead byte at the very end, or any byte outside that range, counts as one.
size_t SandboxCharLength(std::string_view text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x81 || c > 0xFE || i + 1 >= text.size())
        return 1;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second >= 0x30 && second <= 0x39)
        return std::min<size_t>(4, text.size() - i);
    return 2;
}

// Works byte by byte and changes only the bytes 'A' to 'Z'.
std::string SandboxLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Walks whole characters, so the trail byte of a two-byte character is never taken for '\' or '|'.
// A single-byte '/' or '\' discards everything gathered so far, which keeps only the last path
// segment. Control characters, DEL and |:?*"<> are dropped.
std::string SandboxCleanUploadName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const size_t length = SandboxCharLength(name, i);
        const char c = name[i];
        if (length == 1) {
            if (c == '/' || c == '\\') {
                out.clear();
            } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '|' && c != ':' && c != '?'
                && c != '*' && c != '"' && c != '<' && c != '>') {
                out += c;
            }
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    // Every dot except the last becomes '_'. Example: "C:\pics\a.b.jpg" becomes "a_b.jpg".
    size_t lastDot = std::string::npos;
    for (size_t i = 0; i < out.size(); i += SandboxCharLength(out, i)) {
        if (out[i] == '.')
            lastDot = i;
    }
    for (size_t i = 0; i < out.size(); i += SandboxCharLength(out, i)) {
        if (out[i] == '.' && i != lastDot)
            out[i] = '_';
    }
    return out;
}

std::string SandboxImageContentType(std::string_view fileName)
{
    const std::string lower = SandboxLowerAscii(fileName);
    const size_t dot = lower.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower.substr(dot + 1);
    if (ext == "png")
        return "image/png";
    if (ext == "gif")
        return "image/gif";
    if (ext == "bmp")
        return "image/bmp";
    // Any other extension, and a name with no dot, is served as JPEG.
    return "image/jpeg";
}

// Puts a backslash before '"' and '\', but only when they stand as single-byte characters.
// Multi-byte characters and all other bytes are copied unchanged.
std::string SandboxScriptString(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t length = SandboxCharLength(text, i);
        if (length == 1 && (text[i] == '"' || text[i] == '\\'))
            out += '\\';
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

const std::vector<SandboxLink>& SandboxBackLinks()
{
    static const std::vector<SandboxLink> links = {{KC_TEXT("返回上一页"), "javascript:history.back()"}};
    return links;
}

// In the GBK flavour the bytes pass through unchanged, since GBK text is already valid internal
// GB18030.
std::string SandboxShop::Impl::FromWire(std::string_view bytes) const
{
    return Utf8() ? text::ConvertCharset(bytes, "UTF-8", text::kInternalCharset) : std::string(bytes);
}

std::string SandboxShop::Impl::ToWire(std::string_view internal) const
{
    return Utf8() ? text::ConvertCharset(internal, text::kInternalCharset, "UTF-8") : std::string(internal);
}

// Runs with mutex held, or during seeding, and checks neither the id nor the parent; AddCategory
// does that checking. A given id is kept, and nextCategoryId stays above the highest id used.
// Example: with next at 5, adding id 10 moves next to 11, and a following id 0 takes 11. treeValid
// is cleared so Tree rebuilds.
int SandboxShop::Impl::AddCategoryLocked(std::string name, int parentId, int type, int id)
{
    SandboxCategory category;
    category.id = id > 0 ? id : nextCategoryId;
    nextCategoryId = std::max(nextCategoryId, category.id + 1);
    category.name = std::move(name);
    category.parentId = parentId;
    category.type = type;
    categories.push_back(std::move(category));
    treeValid = false;
    return categories.back().id;
}

void SandboxShop::Impl::IndexArticle(const SandboxArticle& article)
{
    articlesByCategory[article.categoryId].insert(article.id);
    // A later article with the same category and title takes over the title entry.
    titleIndex[{article.categoryId, article.title}] = article.id;
}

// The category's id set is erased once it is empty. The title entry is removed only while it still
// names this article, so another article's entry with the same title survives.
void SandboxShop::Impl::UnindexArticle(const SandboxArticle& article)
{
    const auto byCategory = articlesByCategory.find(article.categoryId);
    if (byCategory != articlesByCategory.end()) {
        byCategory->second.erase(article.id);
        if (byCategory->second.empty())
            articlesByCategory.erase(byCategory);
    }
    const auto title = titleIndex.find({article.categoryId, article.title});
    if (title != titleIndex.end() && title->second == article.id)
        titleIndex.erase(title);
}

void SandboxShop::Impl::Seed()
{
    // The goods exist whether or not demo data is on.
    for (int id = 1; id <= kGoodsCount; ++id)
        goods.emplace_back(id, KC_TEXT("演示商品") + std::to_string(id));
    if (!options.demoData)
        return;
    // Two levels: the shop's system branch and an ordinary branch, as a fresh shop has them.
    const int system = AddCategoryLocked(KC_TEXT("系统分类"), 0, kCategorySystem);
    const int info = AddCategoryLocked(KC_TEXT("网店信息"), system, kCategoryShopInfo);
    AddCategoryLocked(KC_TEXT("网店帮助分类"), system, kCategoryHelp);
    const int news = AddCategoryLocked(KC_TEXT("新闻资讯"), 0, kCategoryOrdinary);
    AddCategoryLocked(KC_TEXT("行业动态"), news, kCategoryOrdinary);
    AddCategoryLocked(KC_TEXT("公司新闻"), news, kCategoryOrdinary);
    AddCategoryLocked(KC_TEXT("商品知识"), 0, kCategoryOrdinary);
    for (const std::string& title : {KC_TEXT("免责条款"), KC_TEXT("隐私保护"), KC_TEXT("联系我们")}) {
        SandboxArticle article;
        article.id = nextArticleId++;
        article.title = title;
        article.categoryId = info;
        article.content = "<p>" + title + "</p>";
        article.linkUrl = "http://";
        IndexArticle(article);
        articles.emplace(article.id, std::move(article));
    }
}

SandboxCategory* SandboxShop::Impl::FindCategory(int id)
{
    for (SandboxCategory& category : categories) {
        if (category.id == id)
            return &category;
    }
    return nullptr;
}

SandboxArticle* SandboxShop::Impl::FindArticle(int id)
{
    const auto it = articles.find(id);
    return it == articles.end() ? nullptr : &it->second;
}

// The categories in list order: each followed by its children (by sort order, then id).
const std::vector<SandboxCategory>& SandboxShop::Impl::Tree() const
{
    // The cache is rebuilt only after AddCategoryLocked clears treeValid. Callers hold mutex and
    // copy the result before releasing it.
    if (treeValid)
        return tree;
    std::map<int, std::vector<const SandboxCategory*>> children;
    for (const SandboxCategory& category : categories) {
        // A category that names itself as its parent is skipped so it cannot list itself as its
        // own child.
        if (category.parentId != category.id)
            children[category.parentId].push_back(&category);
    }
    for (auto& [parent, list] : children) {
        std::sort(list.begin(), list.end(), [](const SandboxCategory* a, const SandboxCategory* b) {
            return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->id < b->id;
        });
    }
    tree.clear();
    const std::function<void(int, int)> append = [&](int parentId, int level) {
        const auto it = children.find(parentId);
        if (it == children.end())
            return;
        for (const SandboxCategory* child : it->second) {
            tree.push_back(*child);
            tree.back().level = level;
            // Nesting stops at 32 levels, so a cycle among parents cannot recurse without end.
            // Categories whose parent chain never reaches 0 are not listed.
            if (level < 32)
                append(child->id, level + 1);
        }
    };
    append(0, 0);
    treeValid = true;
    return tree;
}

// Only categories holding at least one article appear, because UnindexArticle erases empty sets.
std::map<int, int> SandboxShop::Impl::ArticleCounts() const
{
    std::map<int, int> counts;
    for (const auto& [categoryId, ids] : articlesByCategory)
        counts[categoryId] = static_cast<int>(ids.size());
    return counts;
}

// A field as PHP's request array sees it: the body wins over the query, the last of a name wins.
std::string SandboxShop::Impl::Param(const Call& call, std::string_view name)
{
    for (auto it = call.form.rbegin(); it != call.form.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    for (auto it = call.query.rbegin(); it != call.query.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    // A missing field and an empty value both return the empty string.
    return {};
}

// Every value of an array field ("checkboxes[]"), from the body, or else from the query.
std::vector<std::string> SandboxShop::Impl::ParamList(const Call& call, std::string_view name)
{
    std::vector<std::string> values;
    for (const auto& [fieldName, value] : call.form) {
        if (fieldName == name)
            values.push_back(value);
    }
    if (values.empty()) {
        for (const auto& [fieldName, value] : call.query) {
            if (fieldName == name)
                values.push_back(value);
        }
    }
    return values;
}

// Splits the header at ';' and trims spaces before each piece. The first piece whose name matches
// exactly wins, and its value is returned as sent. Without a match the result is empty.
std::string SandboxShop::Impl::Cookie(const httplib::Request& request, std::string_view name)
{
    const std::string header = request.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string_view piece(header.data() + pos, end - pos);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        const size_t eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name)
            return std::string(piece.substr(eq + 1));
        pos = end + 1;
    }
    return {};
}

void SandboxShop::Impl::SendHtml(Call& call, std::string_view page, int status) const
{
    call.response.status = status;
    call.response.set_content(ToWire(page), std::string("text/html; charset=") + Charset());
}

// json is already in wire form: ASCII with escapes (UTF-8 flavour) or GBK bytes (GBK flavour).
void SandboxShop::Impl::SendJson(Call& call, const std::string& json) const
{
    call.response.status = 200;
    call.response.set_content(json, std::string("application/json; charset=") + Charset());
}

void SandboxShop::Impl::SendMessage(
    Call& call, std::string_view message, const std::vector<SandboxLink>& links, std::string_view extra) const
{
    SendHtml(call, SandboxMessagePage(Charset(), message, links, extra));
}

// The location is sent as given, so a relative "./index.php" works. Only the body's link is
// HTML-escaped.
void SandboxShop::Impl::Redirect(Call& call, const std::string& location)
{
    call.response.status = 302;
    call.response.set_header("Location", location);
    call.response.set_content("<html><body><a href=\"" + SandboxHtmlEscape(location) + "\">"
            + SandboxHtmlEscape(location) + "</a></body></html>",
        "text/html");
}

// contentJson is inserted as it stands and must already be JSON. Only message is encoded, by
// SandboxJsonString for the flavour in use.
std::string SandboxShop::Impl::JsonResult(int error, std::string_view message, const std::string& contentJson) const
{
    return "{\"error\":" + std::to_string(error) + ",\"message\":" + SandboxJsonString(message, Utf8())
        + ",\"content\":" + contentJson + "}";
}

// Runs with mutex held and builds 32 hex digits from the seeded random source, so the same seed
// yields the same sequence of ids.
std::string SandboxShop::Impl::NewSessionIdLocked()
{
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += kHex[random() % 16];
    return id;
}

// The main user is checked first. After that, the first extra account with a matching name
// decides.
bool SandboxShop::Impl::KnownAccount(const std::string& user, const std::string& password) const
{
    if (user == options.user)
        return password == options.password;
    for (const auto& [otherUser, otherPassword] : options.moreAccounts) {
        if (user == otherUser)
            return password == otherPassword;
    }
    return false;
}

std::string SandboxShop::Impl::SessionUser(const httplib::Request& request) const
{
    const std::string id = Cookie(request, kSessionCookie);
    const std::lock_guard lock(mutex);
    const auto it = sessions.find(id);
    return it == sessions.end() ? std::string() : it->second;
}

bool SandboxShop::Impl::HasSession(const httplib::Request& request) const
{
    const std::string id = Cookie(request, kSessionCookie);
    const std::lock_guard lock(mutex);
    return sessions.count(id) != 0;
}

// An admin page needs a known session cookie and, when the browser or client sends a Referer, one
// under this shop's admin directory (the back end refuses pages reached from elsewhere). A missing
// Referer is accepted, since browsers may withhold it.
bool SandboxShop::Impl::AdminSession(const Call& call) const
{
    if (!HasSession(call.request))
        return false;
    const std::string referer = call.request.get_header_value("Referer");
    if (referer.empty())
        return true;
    const std::string under = "://" + Host(call) + "/" + options.adminDir;
    for (const char* scheme : {"http", "https"}) {
        const std::string prefix = scheme + under;
        if (SandboxStartsWithNoCase(referer, prefix)) {
            const char next = referer.size() > prefix.size() ? referer[prefix.size()] : '/';
            if (next == '/' || next == '?' || next == '#')
                return true;
        }
    }
    return false;
}

bool SandboxShop::Impl::Start()
{
    // The server calls Handle for each request on its own threads.
    return server.Start(options.host, options.port, options.threads,
        [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
}

void SandboxShop::Impl::Stop()
{
    server.Stop();
}

SandboxShop::SandboxShop(SandboxOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

SandboxShop::~SandboxShop()
{
    // Stopping first ensures the server threads have ended before Impl is destroyed.
    Stop();
}

bool SandboxShop::Start()
{
    return m_impl->Start();
}

void SandboxShop::Stop()
{
    m_impl->Stop();
}

void SandboxShop::Serve(const httplib::Request& request, httplib::Response& response)
{
    // Takes the same path as the shop's own server, including faults, counting and recording.
    m_impl->Handle(request, response);
}

bool SandboxShop::Running() const
{
    return m_impl->server.Running();
}

int SandboxShop::Port() const
{
    return m_impl->server.Port();
}

std::vector<std::pair<std::string, std::string>> SandboxShop::SitemapSettings() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->sitemapSettings;
}

void SandboxShop::SetSitemapSettings(std::vector<std::pair<std::string, std::string>> settings)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->sitemapSettings = std::move(settings);
}

int SandboxShop::SitemapRebuilds() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->sitemapRebuilds;
}

void SandboxShop::SetFrontFile(const std::string& path, std::string bytes)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->frontFiles[path] = std::move(bytes);
}

std::string SandboxShop::ShopUrl() const
{
    // Uses the bound port, so after Start with port 0 this reports the port that was actually
    // chosen.
    return "http://" + m_impl->options.host + ":" + std::to_string(m_impl->server.Port());
}

std::string SandboxShop::AdminUrl() const
{
    return ShopUrl() + "/" + m_impl->options.adminDir;
}

const SandboxOptions& SandboxShop::Options() const
{
    return m_impl->options;
}

std::vector<SandboxArticle> SandboxShop::Articles() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<SandboxArticle> articles;
    articles.reserve(m_impl->articles.size());
    for (const auto& [id, article] : m_impl->articles)
        articles.push_back(article);
    return articles;
}

std::optional<SandboxArticle> SandboxShop::Article(int id) const
{
    const std::lock_guard lock(m_impl->mutex);
    const auto it = m_impl->articles.find(id);
    if (it == m_impl->articles.end())
        return std::nullopt;
    return it->second;
}

size_t SandboxShop::ArticleCount() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->articles.size();
}

// nextArticleId restarts at 1 and rises above the highest id given. Example: ids 3 and 7 leave it
// at 8. Each article is indexed before it is moved, because indexing reads its id, category and
// title.
void SandboxShop::ReplaceArticles(std::vector<SandboxArticle> articles)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->articles.clear();
    m_impl->articlesByCategory.clear();
    m_impl->titleIndex.clear();
    m_impl->nextArticleId = 1;
    for (SandboxArticle& article : articles) {
        m_impl->nextArticleId = std::max(m_impl->nextArticleId, article.id + 1);
        m_impl->IndexArticle(article);
        const int id = article.id;
        m_impl->articles[id] = std::move(article);
    }
}

std::vector<SandboxCategory> SandboxShop::Categories() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->Tree();
}

int SandboxShop::AddCategory(std::string_view name, int parentId, int type, int id)
{
    const std::lock_guard lock(m_impl->mutex);
    // A negative id, a taken id, an unknown non-zero parent or an empty name each return 0 and add
    // nothing.
    if (name.empty() || (parentId != 0 && !m_impl->FindCategory(parentId)) || id < 0
        || (id > 0 && m_impl->FindCategory(id)))
        return 0;
    return m_impl->AddCategoryLocked(std::string(name), parentId, type, id);
}

std::vector<SandboxUpload> SandboxShop::Uploads() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->uploads;
}

std::vector<SandboxRequest> SandboxShop::Requests() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

int SandboxShop::RequestsInProgress() const
{
    // inProgress is atomic and is read without taking mutex.
    return m_impl->inProgress.load();
}

size_t SandboxShop::RequestCount() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->requestCount;
}

void SandboxShop::ClearRequests()
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

std::vector<std::pair<int, std::string>> SandboxShop::Goods() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->goods;
}

void SandboxShop::SetFaults(const SandboxFaults& faults)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->faults = faults;
}

void SandboxShop::SetCaptcha(bool on)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->captcha = on;
}

void SandboxShop::EndSessions()
{
    const std::lock_guard lock(m_impl->mutex);
    // Clearing sessions makes every existing session cookie unknown, so HasSession and
    // AdminSession fail for them.
    m_impl->sessions.clear();
}

} // namespace kc::ecshop
