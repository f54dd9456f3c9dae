// The inside of the WordPress stand-in, shared by the files that answer its pages: the site's state and the
// handlers of each part (front pages, the login, REST, XML-RPC).
#pragma once

#include "backend/sandbox/loopback_server.h"
#include "wordpress/sandbox/wp_sandbox.h"
#include "wordpress/sandbox/wp_sandbox_values.h"

#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace kc::wordpress {

// One request as the handlers see it.
struct WpCall {
    const httplib::Request& request;
    httplib::Response& response;
    std::string method; // after "_method" or X-HTTP-Method-Override
    std::string path; // decoded, below the home's own path ("/", "/xmlrpc.php", "/wp-json/wp/v2/posts")
    std::vector<std::pair<std::string, std::string>> query; // decoded
    std::string Query(std::string_view name) const; // the last value of name, empty when absent
    bool HasQuery(std::string_view name) const;
};

struct WpPostRecord {
    WpSandboxPost post;
    std::string dateGmt; // "2026-12-13T21:13:19"
};

struct WpSandbox::Impl {
    explicit Impl(WpSandboxOptions opts);

    const WpSandboxOptions options;
    backend::LoopbackServer server;

    // ---- the site, guarded by mutex ----
    mutable std::mutex mutex;
    std::vector<WpSandboxAccount> accounts;
    std::map<int, WpPostRecord> posts; // posts and attachments share WordPress's post ids
    std::map<int, WpSandboxMedia> media;
    std::map<int, WpSandboxTerm> terms; // categories and tags share the term ids
    std::map<std::string, std::string> sessions; // the logged-in cookie's token → user
    std::vector<WpSandboxRequest> requests;
    size_t requestCount = 0;
    std::mt19937 random;
    int nextPostId = 1;
    int nextTermId = 1;

    // ---- addresses (no lock needed) ----
    std::string Home() const;
    std::string HomePath() const; // the home's own path ("" or "/blog")
    std::string RestRoot() const;
    bool Pretty() const { return options.permalinks == WpPermalinks::kPretty; }
    // The address of a REST route on the root, as the Location and Link headers write it.
    std::string RestUrl(std::string_view route, std::string_view query = {}) const;

    // ---- state (mutex held) ----
    int AddTermLocked(
        std::string_view taxonomy, std::string_view name, int parent, int id = 0, std::string_view description = {});
    // A term of the taxonomy by name (case-insensitive) under parent (any parent when parent < 0).
    const WpSandboxTerm* FindTermLocked(std::string_view taxonomy, std::string_view name, int parent) const;
    const WpSandboxTerm* TermLocked(std::string_view taxonomy, int id) const;
    // Deletes a term as wp_delete_term does: its children move up to its parent, its posts lose it, and a post left
    // without a category gets the default one.
    void DeleteTermLocked(int id);
    int PublishedCountLocked(int termId) const; // the term's "count": its published posts
    std::string UniqueSlugLocked(std::string slug, int except) const;
    // A new post with its slug and link made; returns its id.
    int InsertPostLocked(WpSandboxPost post);
    void UpdateLinkLocked(WpSandboxPost& post) const;
    // Uploads bytes under fileName (made unique); returns the media item's id.
    int InsertMediaLocked(std::string_view fileName, std::string_view mimeType, std::string bytes, std::string user);
    std::string LinkOfTermLocked(const WpSandboxTerm& term) const;
    // Posts matching a site search of words (LIKE over title, excerpt and content, every word anywhere,
    // case-insensitive, "a phrase" as one piece) among the statuses; newest first.
    std::vector<const WpPostRecord*> SearchLocked(
        std::string_view search, const std::vector<std::string>& statuses, const std::vector<int>& categories) const;

    // ---- accounts ----
    // The user whose login password (or, where they are available, application password) this is; empty for none.
    std::string CheckLoginLocked(std::string_view user, std::string_view password) const;
    std::string CheckApplicationPasswordLocked(std::string_view user, std::string_view password) const;

    // ---- answers ----
    void SendHtml(WpCall& call, int status, std::string_view html) const;
    void SendJson(WpCall& call, int status, const sandbox::Value& value) const;
    void SendRestError(WpCall& call, int status, std::string_view code, std::string_view message,
        sandbox::Value data = sandbox::Value::Struct()) const;
    void Redirect(WpCall& call, int status, const std::string& location) const;
    void AddLinkHeader(WpCall& call) const; // the REST root, as every front page and REST answer names it

    // ---- the parts (each in a file of its own) ----
    void Handle(const httplib::Request& request, httplib::Response& response);
    void Route(WpCall& call);
    void Front(WpCall& call); // wp_sandbox_front.cpp
    void Sitemap(WpCall& call, std::string_view which);
    void LoginPage(WpCall& call); // wp_sandbox_login.cpp
    void AdminAjax(WpCall& call);
    // The REST request's user: Basic with an application password (where they are available), or the login's
    // cookie with its nonce. badNonce: cookies with a wrong nonce (403 rest_cookie_invalid_nonce).
    std::string RestUser(const WpCall& call, bool& badNonce) const;
    void Rest(WpCall& call, std::string route); // wp_sandbox_rest.cpp
    void XmlRpc(WpCall& call); // wp_sandbox_xml_rpc_methods.cpp

    // REST parts (wp_sandbox_rest.cpp, wp_sandbox_rest_terms.cpp)
    // The parameters of a REST request: the query's, then the body's (JSON, or a form) over them. False with the
    // answer sent when the body is broken JSON.
    bool RestParams(WpCall& call, sandbox::Value& params);
    void RestIndex(WpCall& call);
    void RestPosts(WpCall& call, const std::string& user, int id);
    void RestTerms(WpCall& call, const std::string& user, std::string_view taxonomy, int id);
    void RestMedia(WpCall& call, const std::string& user, int id);
    sandbox::Value PostJsonLocked(const WpPostRecord& record, bool edit) const;
    sandbox::Value TermJsonLocked(const WpSandboxTerm& term) const;
    sandbox::Value MediaJsonLocked(const WpSandboxMedia& item) const;
    // The paging headers of a collection: X-WP-Total, X-WP-TotalPages and the Link of the pages beside.
    void PagingHeaders(WpCall& call, std::string_view route, size_t total, int perPage, int page) const;
};

// The picture type WordPress allows for a file name's extension (empty: refused), and whether the bytes are the
// picture the name says they are (the real type is checked).
std::string AllowedPictureType(std::string_view fileName);
bool PictureOfName(std::string_view fileName, std::string_view bytes);

// "2026-12-14T05:13:19" in UTC and in the site's time (Asia/Shanghai) of now.
std::string NowGmt();
std::string LocalOf(std::string_view gmt);

} // namespace kc::wordpress
