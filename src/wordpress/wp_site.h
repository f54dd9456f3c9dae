// One WordPress site as its back end reaches it: where its REST API and XML-RPC are, how the login worked, and
// the requests of both, with the site's own client (its cookies) and the site record's user and password.
#pragma once

#include "sites/site_config.h"
#include "wordpress/wp_json.h"
#include "wordpress/xml_rpc.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kc::wordpress {

// How requests prove who sends them.
enum class AuthMode {
    kNone, // not logged in
    kApplicationPassword, // REST with Basic authentication: the password is an application password
    kXmlRpc, // XML-RPC with the login password
    kCookieNonce, // REST with the login's cookies and the REST nonce
};

struct WpSession : sites::BackEndState {
    std::string home; // "http://host[:port][/path]" without the trailing slash
    std::string restRoot; // "…/wp-json/" or "…/index.php?rest_route=/"
    std::string xmlRpc; // "…/xmlrpc.php"
    AuthMode mode = AuthMode::kNone;
    std::string nonce; // kCookieNonce: the REST nonce of the login's session
    std::map<std::string, int> tagIds; // tag names (UTF-8, lower case) already resolved to ids
    bool categoriesKnown = false; // categoryIds read from the site
    std::vector<int> categoryIds;
};

// The site's session as the last login left it; nullptr before a login.
std::shared_ptr<WpSession> SessionOf(const sites::SiteConfig& site);

// "http[s]://" + the site's address (domain, maybe with a path), without a trailing slash.
std::string HomeOf(const sites::SiteConfig& site);

// A REST route's address: route "/wp/v2/posts" and query "per_page=5" on either kind of root.
std::string RestAddress(std::string_view restRoot, std::string_view route, std::string_view query = {});

struct RestAnswer {
    int status = 0; // 0: no answer
    bool json = false; // the answer is application/json and parses
    JsonAnswer body;
    std::string text; // the body as it came (UTF-8)
    std::string code; // an error answer's "code" ("term_exists", "rest_cannot_create", …)
    std::string message; // its "message"
    std::string problem; // no answer: what happened (internal text)
    std::string headers;
    std::string Header(std::string_view name) const;
};

// A REST call. method "GET", "POST" or "DELETE" (sent as POST with an override, which every WordPress takes);
// jsonBody, when not empty, goes as application/json; bytes with contentType and extra header lines otherwise.
RestAnswer Rest(sites::SiteConfig& site, const WpSession& session, std::string_view method, std::string_view route,
    std::string_view query = {}, std::string_view jsonBody = {}, std::string_view bytes = {},
    const std::vector<std::string>& extraHeaders = {}, double timeoutSeconds = 0);

// An XML-RPC call with the site record's user and password: after the blog id 1 for the blog's methods
// (wp.getUsersBlogs takes none).
struct XmlRpcCallOptions {
    bool blogId = true;
    double timeoutSeconds = 0;
    std::string* problem = nullptr; // no answer: what happened
    int* status = nullptr; // the HTTP status (XML-RPC switched off answers 405)
};
XmlRpcAnswer XmlRpc(sites::SiteConfig& site, const WpSession& session, std::string_view method,
    std::vector<XmlRpcValue> moreParams, const XmlRpcCallOptions& options = {});

// UTF-8 of internal text and back.
std::string Utf8(std::string_view internal);
std::string Internal(std::string_view utf8);

} // namespace kc::wordpress
