// The WordPress stand-in's state, its routing and the public face of the site.
#include "wordpress/sandbox/wp_sandbox.h"

#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace kc::wordpress {

using sandbox::Value;

namespace {

std::string WithoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Everything but letters and digits is taken out of an application password before it is compared.
std::string Alphanumeric(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

std::string FormatTime(std::time_t seconds)
{
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &parts);
    return buffer;
}

// The words of a site search: pieces between blanks, a phrase in double quotes one piece.
std::vector<std::string> SearchWords(std::string_view search)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char c : search) {
        if (c == '"') {
            quoted = !quoted;
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else if (c == ' ' && !quoted) {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

} // namespace

std::string NowGmt()
{
    return FormatTime(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

std::string LocalOf(std::string_view gmt)
{
    // The site's time zone is Asia/Shanghai, eight hours ahead all year.
    std::tm parts{};
    const std::string text(gmt);
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts))
        return text;
    return FormatTime(timegm(&parts) + 8 * 3600);
}

std::string WpCall::Query(std::string_view name) const
{
    for (auto it = query.rbegin(); it != query.rend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return {};
}

bool WpCall::HasQuery(std::string_view name) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto& field) { return field.first == name; });
}

WpSandbox::Impl::Impl(WpSandboxOptions opts)
    : options(std::move(opts))
    , accounts(options.accounts)
    , random(options.seed)
{
    // WordPress starts with its default category; the demo tree is what the observed sites held.
    AddTermLocked("category", "未分类", 0, 1);
    terms[1].slug = "uncategorized";
    if (options.demoData) {
        const int news = AddTermLocked("category", "新闻", 0, 2);
        AddTermLocked("category", "行业动态", news, 3);
        AddTermLocked("category", "产品", 0, 4);
        AddTermLocked("category", "Tech", 0, 5);
        AddTermLocked("post_tag", "测试", 0, 6);
    }
}

std::string WpSandbox::Impl::Home() const
{
    if (!options.home.empty())
        return WithoutTrailingSlashes(options.home);
    return "http://" + options.host + ":" + std::to_string(server.Port());
}

std::string WpSandbox::Impl::HomePath() const
{
    const std::string home = Home();
    const size_t scheme = home.find("://");
    const size_t slash = home.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? std::string() : home.substr(slash);
}

std::string WpSandbox::Impl::RestRoot() const
{
    return Home() + (Pretty() ? "/wp-json/" : "/index.php?rest_route=/");
}

std::string WpSandbox::Impl::RestUrl(std::string_view route, std::string_view query) const
{
    std::string route1(route);
    if (route1.starts_with("/"))
        route1.erase(0, 1);
    if (Pretty())
        return Home() + "/wp-json/" + route1 + (query.empty() ? "" : "?" + std::string(query));
    return Home() + "/index.php?rest_route=" + sandbox::PercentEncode("/" + route1)
        + (query.empty() ? "" : "&" + std::string(query));
}

int WpSandbox::Impl::AddTermLocked(
    std::string_view taxonomy, std::string_view name, int parent, int id, std::string_view description)
{
    if (id > 0 && terms.count(id))
        return 0;
    if (parent > 0 && !TermLocked(taxonomy, parent))
        return 0;
    WpSandboxTerm term;
    term.id = id > 0 ? id : nextTermId;
    nextTermId = std::max(nextTermId, term.id + 1);
    term.taxonomy = std::string(taxonomy);
    term.name = std::string(name);
    term.parent = parent;
    term.description = std::string(description);
    // A slug another term of the taxonomy has gets the parent's slug, then a number, appended.
    std::string slug = sandbox::SlugOf(name);
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(terms.begin(), terms.end(),
            [&](const auto& entry) { return entry.second.taxonomy == taxonomy && entry.second.slug == candidate; });
    };
    if (taken(slug) && parent > 0)
        slug += "-" + terms[parent].slug;
    for (int n = 2; taken(slug); ++n)
        slug = sandbox::SlugOf(name) + "-" + std::to_string(n);
    term.slug = slug;
    terms[term.id] = std::move(term);
    return id > 0 ? id : nextTermId - 1;
}

const WpSandboxTerm* WpSandbox::Impl::FindTermLocked(std::string_view taxonomy, std::string_view name, int parent) const
{
    const std::string lower = sandbox::LowerAscii(name);
    for (const auto& [id, term] : terms) {
        if (term.taxonomy == taxonomy && sandbox::LowerAscii(term.name) == lower
            && (parent < 0 || term.parent == parent))
            return &term;
    }
    return nullptr;
}

const WpSandboxTerm* WpSandbox::Impl::TermLocked(std::string_view taxonomy, int id) const
{
    const auto found = terms.find(id);
    return found != terms.end() && found->second.taxonomy == taxonomy ? &found->second : nullptr;
}

void WpSandbox::Impl::DeleteTermLocked(int id)
{
    const auto found = terms.find(id);
    if (found == terms.end())
        return;
    const bool category = found->second.taxonomy == "category";
    const int parent = found->second.parent;
    terms.erase(found);
    for (auto& [termId, term] : terms) {
        if (term.parent == id)
            term.parent = parent;
    }
    for (auto& [postId, record] : posts) {
        std::vector<int>& list = category ? record.post.categories : record.post.tags;
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        if (category && list.empty())
            list.push_back(1);
    }
}

int WpSandbox::Impl::PublishedCountLocked(int termId) const
{
    int count = 0;
    for (const auto& [id, record] : posts) {
        const WpSandboxPost& post = record.post;
        if (post.status != "publish")
            continue;
        if (std::find(post.categories.begin(), post.categories.end(), termId) != post.categories.end()
            || std::find(post.tags.begin(), post.tags.end(), termId) != post.tags.end())
            ++count;
    }
    return count;
}

std::string WpSandbox::Impl::UniqueSlugLocked(std::string slug, int except) const
{
    if (slug.empty())
        return slug;
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(posts.begin(), posts.end(), [&](const auto& entry) {
            return entry.first != except && entry.second.post.slug == candidate && entry.second.post.status != "trash";
        });
    };
    std::string unique = slug;
    for (int n = 2; taken(unique); ++n)
        unique = slug + "-" + std::to_string(n);
    return unique;
}

void WpSandbox::Impl::UpdateLinkLocked(WpSandboxPost& post) const
{
    // Drafts and plain sites link by id; a published post of a pretty site by its slug.
    if (Pretty() && post.status == "publish" && !post.slug.empty())
        post.link = Home() + "/" + post.slug + "/";
    else
        post.link = Home() + "/?p=" + std::to_string(post.id);
}

int WpSandbox::Impl::InsertPostLocked(WpSandboxPost post)
{
    post.id = nextPostId++;
    if (post.status == "publish" || post.status == "draft")
        post.slug = UniqueSlugLocked(sandbox::SlugOf(post.title), post.id);
    UpdateLinkLocked(post);
    WpPostRecord record;
    record.post = std::move(post);
    record.dateGmt = NowGmt();
    const int id = record.post.id;
    posts[id] = std::move(record);
    return id;
}

int WpSandbox::Impl::InsertMediaLocked(
    std::string_view fileName, std::string_view mimeType, std::string bytes, std::string user)
{
    const std::string folder = "/wp-content/uploads/" + NowGmt().substr(0, 4) + "/" + NowGmt().substr(5, 2) + "/";
    std::string name(fileName);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const auto taken = [&](const std::string& candidate) {
        return std::any_of(
            media.begin(), media.end(), [&](const auto& entry) { return entry.second.fileName == candidate; });
    };
    for (int n = 1; taken(name); ++n)
        name = stem + "-" + std::to_string(n) + extension;
    WpSandboxMedia item;
    item.id = nextPostId++;
    item.fileName = name;
    item.mimeType = std::string(mimeType);
    item.bytes = std::move(bytes);
    item.path = folder + name;
    item.sourceUrl = Home() + item.path;
    item.author = std::move(user);
    const int id = item.id;
    media[id] = std::move(item);
    return id;
}

std::string WpSandbox::Impl::LinkOfTermLocked(const WpSandboxTerm& term) const
{
    if (!Pretty())
        return Home() + (term.taxonomy == "category" ? "/?cat=" + std::to_string(term.id) : "/?tag=" + term.slug);
    if (term.taxonomy != "category")
        return Home() + "/tag/" + term.slug + "/";
    std::string path = term.slug + "/";
    for (int parent = term.parent, guard = 0; parent > 0 && guard < 64; ++guard) {
        const auto found = terms.find(parent);
        if (found == terms.end())
            break;
        path = found->second.slug + "/" + path;
        parent = found->second.parent;
    }
    return Home() + "/category/" + path;
}

std::vector<const WpPostRecord*> WpSandbox::Impl::SearchLocked(
    std::string_view search, const std::vector<std::string>& statuses, const std::vector<int>& categories) const
{
    const std::vector<std::string> words = SearchWords(search);
    std::vector<const WpPostRecord*> found;
    for (const auto& [id, record] : posts) {
        const WpSandboxPost& post = record.post;
        if (std::find(statuses.begin(), statuses.end(), post.status) == statuses.end())
            continue;
        if (!categories.empty() && std::none_of(categories.begin(), categories.end(), [&](int category) {
                return std::find(post.categories.begin(), post.categories.end(), category) != post.categories.end();
            }))
            continue;
        const std::string haystack[]
            = {sandbox::LowerAscii(post.title), sandbox::LowerAscii(post.excerpt), sandbox::LowerAscii(post.content)};
        const bool matches = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            const std::string lower = sandbox::LowerAscii(word);
            return std::any_of(std::begin(haystack), std::end(haystack),
                [&](const std::string& text) { return text.find(lower) != std::string::npos; });
        });
        if (matches)
            found.push_back(&record);
    }
    // Newest first, as WordPress orders by date.
    std::reverse(found.begin(), found.end());
    return found;
}

std::string WpSandbox::Impl::CheckLoginLocked(std::string_view user, std::string_view password) const
{
    for (const WpSandboxAccount& account : accounts) {
        if (account.user != user)
            continue;
        if (account.password == password)
            return account.user;
        return CheckApplicationPasswordLocked(user, password);
    }
    return {};
}

std::string WpSandbox::Impl::CheckApplicationPasswordLocked(std::string_view user, std::string_view password) const
{
    if (!options.applicationPasswords)
        return {};
    for (const WpSandboxAccount& account : accounts) {
        if (account.user == user && !account.applicationPassword.empty()
            && Alphanumeric(account.applicationPassword) == Alphanumeric(password))
            return account.user;
    }
    return {};
}

void WpSandbox::Impl::SendHtml(WpCall& call, int status, std::string_view html) const
{
    call.response.status = status;
    call.response.set_content(std::string(html), "text/html; charset=UTF-8");
}

void WpSandbox::Impl::SendJson(WpCall& call, int status, const Value& value) const
{
    call.response.status = status;
    call.response.set_content(
        sandbox::WriteJson(value, options.unescapedUnicodeJson), "application/json; charset=UTF-8");
    AddLinkHeader(call);
}

void WpSandbox::Impl::SendRestError(
    WpCall& call, int status, std::string_view code, std::string_view message, Value data) const
{
    if (!data.Member("status"))
        data.members.insert(data.members.begin(), {"status", Value::Int(status)});
    SendJson(call, status,
        Value::Struct({{"code", Value::String(code)}, {"message", Value::String(message)}, {"data", std::move(data)}}));
}

void WpSandbox::Impl::Redirect(WpCall& call, int status, const std::string& location) const
{
    call.response.status = status;
    call.response.set_header("Location", location);
    call.response.set_content("", "text/html; charset=UTF-8");
}

void WpSandbox::Impl::AddLinkHeader(WpCall& call) const
{
    call.response.set_header("Link", "<" + RestRoot() + ">; rel=\"https://api.w.org/\"");
}

void WpSandbox::Impl::Handle(const httplib::Request& request, httplib::Response& response)
{
    {
        const std::lock_guard lock(mutex);
        ++requestCount;
        if (options.recordRequests) {
            WpSandboxRequest record;
            record.method = request.method;
            record.target = request.target;
            for (const auto& [name, value] : request.headers) {
                if (name != backend::kOriginalContentTypeHeader)
                    record.headers.emplace_back(name, value);
            }
            record.body = request.body;
            requests.push_back(std::move(record));
        }
    }
    WpCall call{request, response, request.method, {}, {}};
    const size_t question = request.target.find('?');
    call.path = sandbox::PercentDecode(std::string_view(request.target).substr(0, question), false);
    if (question != std::string::npos)
        call.query = sandbox::ParseQuery(std::string_view(request.target).substr(question + 1));
    const std::string homePath = HomePath();
    if (!homePath.empty()) {
        if (call.path == homePath)
            call.path = "/";
        else if (call.path.starts_with(homePath + "/"))
            call.path.erase(0, homePath.size());
        else {
            SendHtml(call, 404, "<html><body><h1>Not Found</h1></body></html>");
            return;
        }
    }
    // Where DELETE is blocked, WordPress takes it as a POST that names it.
    if (call.method == "POST") {
        const std::string override = request.get_header_value("X-HTTP-Method-Override");
        const std::string named = call.HasQuery("_method") ? call.Query("_method") : override;
        if (!named.empty())
            call.method = named;
    }
    Route(call);
}

void WpSandbox::Impl::Route(WpCall& call)
{
    const std::string& path = call.path;
    if ((path == "/" || path == "/index.php") && call.HasQuery("rest_route")) {
        Rest(call, call.Query("rest_route"));
        return;
    }
    if (path == "/wp-json" || path.starts_with("/wp-json/")) {
        if (Pretty()) {
            Rest(call, path.size() <= 9 ? "/" : path.substr(8));
            return;
        }
        // Without rewrite rules the address is no API: a route without its slash is sent to one, and the
        // answer is the home page.
        if (!path.ends_with("/")) {
            Redirect(call, 301, Home() + path + "/");
            return;
        }
        call.path = "/";
        call.query.clear();
        Front(call);
        return;
    }
    if (path == "/xmlrpc.php") {
        if (call.method != "POST") {
            if (call.HasQuery("rsd")) {
                const std::string api = RestRoot();
                call.response.status = 200;
                call.response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rsd version=\"1.0\" "
                                          "xmlns=\"http://archipelago.phrasewise.com/rsd\">"
                                          "<service><engineName>WordPress</engineName><engineLink>https://"
                                          "wordpress.org/</engineLink><homePageLink>"
                        + Home() + "</homePageLink><apis>"
                        + "<api name=\"WordPress\" blogID=\"1\" preferred=\"true\" apiLink=\"" + Home()
                        + "/xmlrpc.php\" />" + "<api name=\"Movable Type\" blogID=\"1\" preferred=\"false\" apiLink=\""
                        + Home() + "/xmlrpc.php\" />"
                        + "<api name=\"MetaWeblog\" blogID=\"1\" preferred=\"false\" apiLink=\"" + Home()
                        + "/xmlrpc.php\" />" + "<api name=\"Blogger\" blogID=\"1\" preferred=\"false\" apiLink=\""
                        + Home() + "/xmlrpc.php\" />"
                        + "<api name=\"WP-API\" blogID=\"1\" preferred=\"false\" apiLink=\"" + api + "\" />"
                        + "</apis></service></rsd>",
                    "text/xml; charset=UTF-8");
                return;
            }
            call.response.status = 405;
            call.response.set_content("XML-RPC server accepts POST requests only.", "text/plain;charset=UTF-8");
            return;
        }
        XmlRpc(call);
        return;
    }
    if (path == "/wp-login.php") {
        LoginPage(call);
        return;
    }
    if (path == "/wp-admin/admin-ajax.php") {
        AdminAjax(call);
        return;
    }
    Front(call);
}

WpSandbox::WpSandbox(WpSandboxOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options)))
{
}

WpSandbox::~WpSandbox()
{
    Stop();
}

bool WpSandbox::Start()
{
    Impl& impl = *m_impl;
    return impl.server.Start(impl.options.host, impl.options.port, impl.options.threads,
        [&impl](const httplib::Request& request, httplib::Response& response) { impl.Handle(request, response); });
}

void WpSandbox::Stop()
{
    m_impl->server.Stop();
}

void WpSandbox::Serve(const httplib::Request& request, httplib::Response& response)
{
    m_impl->Handle(request, response);
}

bool WpSandbox::Running() const
{
    return m_impl->server.Running();
}

int WpSandbox::Port() const
{
    return m_impl->server.Port();
}

std::string WpSandbox::Url() const
{
    return "http://" + m_impl->options.host + ":" + std::to_string(Port());
}

std::string WpSandbox::Home() const
{
    return m_impl->Home();
}

std::string WpSandbox::RestRoot() const
{
    return m_impl->RestRoot();
}

const WpSandboxOptions& WpSandbox::Options() const
{
    return m_impl->options;
}

std::vector<WpSandboxPost> WpSandbox::Posts() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<WpSandboxPost> out;
    for (const auto& [id, record] : m_impl->posts)
        out.push_back(record.post);
    return out;
}

std::optional<WpSandboxPost> WpSandbox::Post(int id) const
{
    const std::lock_guard lock(m_impl->mutex);
    const auto found = m_impl->posts.find(id);
    if (found == m_impl->posts.end())
        return std::nullopt;
    return found->second.post;
}

std::vector<WpSandboxTerm> WpSandbox::Categories() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<WpSandboxTerm> out;
    for (const auto& [id, term] : m_impl->terms) {
        if (term.taxonomy == "category")
            out.push_back(term);
    }
    return out;
}

std::vector<WpSandboxTerm> WpSandbox::Tags() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<WpSandboxTerm> out;
    for (const auto& [id, term] : m_impl->terms) {
        if (term.taxonomy == "post_tag")
            out.push_back(term);
    }
    return out;
}

std::vector<WpSandboxMedia> WpSandbox::Media() const
{
    const std::lock_guard lock(m_impl->mutex);
    std::vector<WpSandboxMedia> out;
    for (const auto& [id, item] : m_impl->media)
        out.push_back(item);
    return out;
}

std::vector<WpSandboxRequest> WpSandbox::Requests() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

void WpSandbox::ClearRequests()
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

size_t WpSandbox::RequestCount() const
{
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->requestCount;
}

int WpSandbox::AddCategory(std::string_view name, int parent, int id)
{
    const std::lock_guard lock(m_impl->mutex);
    if (name.empty())
        return 0;
    return m_impl->AddTermLocked("category", name, parent, id);
}

int WpSandbox::AddTag(std::string_view name)
{
    const std::lock_guard lock(m_impl->mutex);
    if (name.empty())
        return 0;
    return m_impl->AddTermLocked("post_tag", name, 0);
}

int WpSandbox::AddPost(
    std::string_view title, std::string_view status, std::vector<int> categories, std::string_view content)
{
    const std::lock_guard lock(m_impl->mutex);
    WpSandboxPost post;
    post.title = std::string(title);
    post.status = std::string(status);
    post.content = std::string(content);
    post.categories = std::move(categories);
    post.author = m_impl->accounts.empty() ? std::string() : m_impl->accounts.front().user;
    return m_impl->InsertPostLocked(std::move(post));
}

void WpSandbox::AddAccount(WpSandboxAccount account)
{
    const std::lock_guard lock(m_impl->mutex);
    m_impl->accounts.push_back(std::move(account));
}

} // namespace kc::wordpress
