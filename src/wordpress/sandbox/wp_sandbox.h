// The WordPress stand-in: the subset of a WordPress 6.1 site a publishing client meets (discovery, the REST API,
// XML-RPC, the login form and the REST nonce, the media library, the front pages that name posts), on a loopback
// address, answering as a real WordPress does, down to its status codes, error codes and its quirks.
//
// Tests of the WordPress back end, the demo and the dry run run it in-process. Text in and out is UTF-8, as
// WordPress keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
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

namespace kc::wordpress {

// How the site writes its addresses: "/?p=12" and "index.php?rest_route=/" (plain), or "/slug/" and "/wp-json/".
enum class WpPermalinks { kPlain, kPretty };

struct WpSandboxAccount {
    std::string user;
    std::string password; // the login password: XML-RPC and the login form
    // An application password (24 letters and digits, spaces anywhere), taken over REST where application
    // passwords are available and by XML-RPC beside the login password; empty: the user has none.
    std::string applicationPassword;
};

struct WpSandboxOptions {
    std::string host = "127.0.0.1"; // any 127.x.y.z
    int port = 0; // 0: any free port of the host
    // The site's address as its settings name it, without a trailing slash ("https://blog.example.com"): every
    // link, the REST root and the Link header use it, whatever host a request came to (WordPress does the same).
    // Empty: the server's own "http://HOST:PORT". A path ("http://example.com/blog") puts the site under it.
    std::string home;
    WpPermalinks permalinks = WpPermalinks::kPlain;
    // Application passwords can be used (an https site, or WP_ENVIRONMENT_TYPE local): the REST index lists
    // them and Basic authentication with one lets the user in. Off, the Authorization header is ignored.
    bool applicationPasswords = true;
    bool xmlRpc = true; // off: switched off as security plugins do (HTTP 405 and fault 405 for every login)
    bool loginForm = true; // off: "wp-login.php" answers 404, as where a plugin moved the login page
    // REST answers with their characters beyond ASCII as UTF-8, as a site whose plugin asks json_encode for
    // JSON_UNESCAPED_UNICODE sends them; off: \uXXXX escapes, as WordPress itself writes them.
    bool unescapedUnicodeJson = false;
    std::vector<WpSandboxAccount> accounts = {{"admin", "admin123", "abcd EFGH 1234 ijkl MNOP 5678"}};
    // Categories 新闻 (with 行业动态 under it), 产品 and Tech beside 未分类, and the tag 测试; off: 未分类 alone,
    // the category every WordPress has.
    bool demoData = true;
    bool recordRequests = true; // off for long runs: Requests() then stays empty
    int threads = 8;
    std::uint32_t seed = 1; // the source of cookies and nonces
    std::string siteName = "WordPress 测试站"; // UTF-8
};

struct WpSandboxPost {
    int id = 0;
    std::string title; // as sent (title.raw)
    std::string content;
    std::string excerpt;
    std::string status; // "publish", "draft", "trash", "auto-draft" (what a failed wp.newPost leaves)
    std::vector<int> categories;
    std::vector<int> tags;
    bool sticky = false;
    int featuredMedia = 0;
    std::string author; // the user who sent it
    std::string slug;
    std::string link; // the address the site gives the post
    std::string via; // "rest" or "xml-rpc"
};

struct WpSandboxTerm {
    int id = 0;
    std::string taxonomy; // "category" or "post_tag"
    std::string name;
    std::string slug;
    std::string description;
    int parent = 0;
};

struct WpSandboxMedia {
    int id = 0;
    std::string fileName; // as stored, made unique ("x-1.jpg")
    std::string mimeType;
    std::string bytes;
    std::string sourceUrl; // home + "/wp-content/uploads/YYYY/MM/" + fileName
    std::string path; // the path it is served under ("/wp-content/uploads/…")
    std::string author;
};

// One request as it arrived.
struct WpSandboxRequest {
    std::string method;
    std::string target; // path and query, undecoded
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class WpSandbox {
public:
    explicit WpSandbox(WpSandboxOptions options = {});
    ~WpSandbox(); // stops the site
    WpSandbox(const WpSandbox&) = delete;
    WpSandbox& operator=(const WpSandbox&) = delete;

    // Binds the host and port (or a free port) and serves on threads of its own. False when the host is no
    // loopback address, the port cannot be bound or the site runs already. A stopped site may start again.
    bool Start();
    void Stop();
    bool Running() const;
    // Answers one request as the site's own server would, for a server shared by many stand-ins (which then never
    // starts the site's own): on the caller's thread, as many at once as that server's threads.
    void Serve(const httplib::Request& request, httplib::Response& response);
    int Port() const;
    std::string Url() const; // "http://HOST:PORT": where it listens
    std::string Home() const; // the address it answers as (the options' home, else Url())
    std::string RestRoot() const; // Home() + "/index.php?rest_route=/" or "/wp-json/"
    const WpSandboxOptions& Options() const;

    // Snapshots of the site, from any thread while it runs. Posts in id order, the trashed ones included.
    std::vector<WpSandboxPost> Posts() const;
    std::optional<WpSandboxPost> Post(int id) const;
    std::vector<WpSandboxTerm> Categories() const; // id order
    std::vector<WpSandboxTerm> Tags() const;
    std::vector<WpSandboxMedia> Media() const;
    std::vector<WpSandboxRequest> Requests() const;
    void ClearRequests();
    size_t RequestCount() const; // counted even when requests are not recorded

    // Lays out a site as a test or the dry run needs it (UTF-8 names). A category under parent (0: top level) with
    // the id asked for (0: the next free one; a taken id or a missing parent: 0 and nothing added).
    int AddCategory(std::string_view name, int parent = 0, int id = 0);
    int AddTag(std::string_view name);
    // A post as another client would have left it (status "publish", "draft", …).
    int AddPost(std::string_view title, std::string_view status = "publish", std::vector<int> categories = {1},
        std::string_view content = {});
    void AddAccount(WpSandboxAccount account);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kc::wordpress
