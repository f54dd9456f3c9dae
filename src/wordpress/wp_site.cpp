// The requests of a WordPress site: REST and XML-RPC through the site's own client.
#include "wordpress/wp_site.h"

#include "http/http_client.h"
#include "text/literal.h"

#include <algorithm>

namespace kc::wordpress {
namespace {

// The client is made on first use and kept on the site record, so every request of the site shares
// it, including the cookies from the login.
http::HttpClient& ClientOf(sites::SiteConfig& site)
{
    if (!site.http)
        site.http = std::make_shared<http::HttpClient>();
    return *site.http;
}

// ASCII-only lower case, used to compare the Content-Type header without regard to case.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

} // namespace

std::shared_ptr<WpSession> SessionOf(const sites::SiteConfig& site)
{
    // Returns nullptr when the site has no back-end state or its state is not a WpSession.
    return std::dynamic_pointer_cast<WpSession>(site.backEndState);
}

std::string HomeOf(const sites::SiteConfig& site)
{
    std::string home = std::string(site.useHttps ? "https://" : "http://") + site.domain;
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    return home;
}

std::string RestAddress(std::string_view restRoot, std::string_view route, std::string_view query)
{
    std::string address(restRoot);
    // With a rest_route root, the route goes into the query itself, so further parameters need
    // "&". With a path root, the route is a path and the query starts with "?".
    const bool asQuery = address.find("rest_route=") != std::string::npos;
    if (asQuery) {
        // "…/index.php?rest_route=/" + "wp/v2/posts" + "&per_page=5"
        while (!address.empty() && address.back() == '/')
            address.pop_back();
        address += route.starts_with("/") ? route : "/" + std::string(route);
        if (!query.empty())
            address += "&" + std::string(query);
        return address;
    }
    if (!address.empty() && address.back() != '/')
        address += '/';
    address += route.starts_with("/") ? route.substr(1) : route;
    if (!query.empty())
        address += "?" + std::string(query);
    return address;
}

std::string RestAnswer::Header(std::string_view name) const
{
    // Header lookup is delegated to WebAnswer by copying the raw header text into one.
    http::WebAnswer answer;
    answer.headers = headers;
    return answer.Header(name);
}

RestAnswer Rest(sites::SiteConfig& site, const WpSession& session, std::string_view method, std::string_view route,
    std::string_view query, std::string_view jsonBody, std::string_view bytes,
    const std::vector<std::string>& extraHeaders, double timeoutSeconds)
{
    http::WebRequest request;
    std::string fullQuery(query);
    // DELETE goes out as a POST carrying _method=DELETE, appended after any query given.
    if (method == "DELETE")
        fullQuery += std::string(fullQuery.empty() ? "" : "&") + "_method=DELETE";
    request.url = RestAddress(session.restRoot, route, fullQuery);
    request.post = method != "GET";
    request.timeoutSeconds = timeoutSeconds;
    request.headers.push_back("Accept: application/json");
    // Application passwords send the record's user and password with every request. Cookie logins
    // send the nonce only when the login found one, and otherwise rely on the client's cookies.
    if (session.mode == AuthMode::kApplicationPassword)
        request.headers.push_back("Authorization: Basic " + EncodeBase64(Utf8(site.user) + ":" + Utf8(site.password)));
    else if (session.mode == AuthMode::kCookieNonce && !session.nonce.empty())
        request.headers.push_back("X-WP-Nonce: " + session.nonce);
    // A JSON body wins over bytes. Bytes get no Content-Type of their own, so any type for them
    // has to come through extraHeaders.
    if (!jsonBody.empty()) {
        request.headers.push_back("Content-Type: application/json; charset=UTF-8");
        request.body = std::string(jsonBody);
    } else {
        request.body = std::string(bytes);
    }
    for (const std::string& line : extraHeaders)
        request.headers.push_back(line);
    const http::WebAnswer web = ClientOf(site).Send(request);
    RestAnswer answer;
    answer.status = web.status;
    answer.text = web.body;
    answer.headers = web.headers;
    answer.problem = web.problem;
    // Only JSON counts: a site without the API answers its routes with its home page.
    answer.json = LowerAscii(web.Header("Content-Type")).find("application/json") != std::string::npos
        && answer.body.Parse(web.body);
    // code and message are read only from JSON answers with status 400 or above; other answers
    // leave them empty.
    if (answer.json && answer.status >= 400) {
        answer.code = answer.body.Text("code");
        answer.message = answer.body.Text("message");
    }
    return answer;
}

XmlRpcAnswer XmlRpc(sites::SiteConfig& site, const WpSession& session, std::string_view method,
    std::vector<XmlRpcValue> moreParams, const XmlRpcCallOptions& options)
{
    std::vector<XmlRpcValue> params;
    // The blog id, always 1, comes first when options.blogId is set. It is followed by the
    // record's user and password as UTF-8, then the method's own parameters.
    if (options.blogId)
        params.push_back(XmlRpcValue::Int(1));
    params.push_back(XmlRpcValue::String(Utf8(site.user)));
    params.push_back(XmlRpcValue::String(Utf8(site.password)));
    for (XmlRpcValue& param : moreParams)
        params.push_back(std::move(param));
    http::WebRequest request;
    request.url = session.xmlRpc;
    request.post = true;
    request.timeoutSeconds = options.timeoutSeconds;
    request.headers.push_back("Content-Type: text/xml; charset=UTF-8");
    request.body = XmlRpcCall(method, params);
    const http::WebAnswer web = ClientOf(site).Send(request);
    // The problem and status are copied out before parsing, because the parsed answer holds
    // neither. An empty or non-XML body parses to an answer that is neither ok nor a fault.
    if (options.problem)
        *options.problem = web.problem;
    if (options.status)
        *options.status = web.status;
    return ParseXmlRpcAnswer(web.body);
}

// Converts between the program's internal text and the UTF-8 that every request and answer body
// uses.
std::string Utf8(std::string_view internal)
{
    return text::ToUtf8(internal);
}

std::string Internal(std::string_view utf8)
{
    return text::FromUtf8(utf8);
}

} // namespace kc::wordpress
