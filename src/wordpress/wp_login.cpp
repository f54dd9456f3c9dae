// The discovery of a WordPress site and its login, in the order the ways in are tried.
#include "wordpress/wp_login.h"

#include "http/form_codec.h"
#include "http/http_client.h"
#include "text/literal.h"
#include "wordpress/wp_site.h"

#include <algorithm>
#include <memory>

namespace kc::wordpress {
namespace {

http::HttpClient& ClientOf(sites::SiteConfig& site)
{
    if (!site.http)
        site.http = std::make_shared<http::HttpClient>();
    return *site.http;
}

bool IsHexText(std::string_view text)
{
    return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

// The login form and the REST nonce: the way in with the login password where XML-RPC is switched off. True
// with the nonce in the session; wrongPassword when the form said the password or user is wrong.
bool CookieLogin(sites::SiteConfig& site, WpSession& session, bool& wrongPassword, std::string& lastAnswer)
{
    http::HttpClient& client = ClientOf(site);
    const std::string loginPage = session.home + "/wp-login.php";
    // The form sets the test cookie its post must carry.
    http::WebRequest form;
    form.url = loginPage;
    client.Send(form);
    http::WebRequest post;
    post.url = loginPage;
    post.post = true;
    post.followRedirects = false;
    post.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    // UrlEncode takes internal text and sends its UTF-8 bytes.
    post.body = "log=" + http::UrlEncode(site.user, true, false) + "&pwd=" + http::UrlEncode(site.password, true, false)
        + "&wp-submit=Log+In&redirect_to=" + http::UrlEncode(session.home + "/wp-admin/", true, false)
        + "&testcookie=1";
    const http::WebAnswer answer = client.Send(post);
    lastAnswer = answer.body;
    const std::vector<std::string> cookies = answer.Headers("Set-Cookie");
    const bool loggedIn = answer.status == 302 && std::any_of(cookies.begin(), cookies.end(), [](const std::string& c) {
        return c.starts_with("wordpress_logged_in_");
    });
    if (!loggedIn) {
        wrongPassword = answer.status == 200 && answer.body.find("login_error") != std::string::npos;
        return false;
    }
    http::WebRequest nonce;
    nonce.url = session.home + "/wp-admin/admin-ajax.php?action=rest-nonce";
    const http::WebAnswer nonceAnswer = client.Send(nonce);
    const std::string value = Trimmed(nonceAnswer.body);
    if (nonceAnswer.status != 200 || !IsHexText(value))
        return false;
    session.nonce = value;
    session.mode = AuthMode::kCookieNonce;
    return Rest(site, session, "GET", "/wp/v2/users/me").status == 200;
}

// WordPress's application passwords: 24 letters and digits, often written as six groups of four.
bool LooksLikeApplicationPassword(std::string_view password)
{
    int letters = 0;
    for (const char c : password) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            ++letters;
        else if (c != ' ')
            return false;
    }
    return letters == 24;
}

backend::LoginResult LoggedIn()
{
    backend::LoginResult result;
    result.ok = true;
    return result;
}

backend::LoginResult Failed(std::string answer, std::string reason)
{
    backend::LoginResult result;
    result.answer = Internal(answer);
    result.reason = std::move(reason);
    return result;
}

} // namespace

std::string RestRootOfLinkHeader(std::string_view link)
{
    // Link: <http://host/wp-json/>; rel="https://api.w.org/", <…>; rel="alternate"
    size_t at = 0;
    while ((at = link.find('<', at)) != std::string_view::npos) {
        const size_t close = link.find('>', at);
        if (close == std::string_view::npos)
            return {};
        const size_t next = link.find('<', close);
        const std::string_view params
            = link.substr(close + 1, next == std::string_view::npos ? next : next - close - 1);
        if (params.find("rel=\"https://api.w.org/\"") != std::string_view::npos)
            return std::string(link.substr(at + 1, close - at - 1));
        at = close;
    }
    return {};
}

backend::LoginResult LogIn(sites::SiteConfig& site)
{
    auto session = std::make_shared<WpSession>();
    session->home = HomeOf(site);
    session->xmlRpc = session->home + "/xmlrpc.php";
    site.backEndState = session;
    http::HttpClient& client = ClientOf(site);

    http::WebRequest homePage;
    homePage.url = session->home + "/";
    const http::WebAnswer home = client.Send(homePage);
    if (home.status == 0)
        return Failed({}, KC_TEXT("网站没有回答：") + home.problem);
    for (const std::string& link : home.Headers("Link")) {
        session->restRoot = RestRootOfLinkHeader(link);
        if (!session->restRoot.empty())
            break;
    }
    // Every WordPress takes the route as a query, whatever its permalinks.
    if (session->restRoot.empty())
        session->restRoot = session->home + "/?rest_route=/";

    RestAnswer index = Rest(site, *session, "GET", "");
    if (!(index.json && index.status == 200) && session->restRoot.find("rest_route=") == std::string::npos) {
        // Pretty permalinks that the server does not rewrite: "/wp-json/" is a page, the query form still works.
        session->restRoot = session->home + "/?rest_route=/";
        index = Rest(site, *session, "GET", "");
    }
    const bool rest = index.json && index.status == 200 && index.body.Count("routes") > 0;
    const bool applicationPasswords = rest && index.body.Count("authentication.application-passwords") > 0;
    if (applicationPasswords) {
        session->mode = AuthMode::kApplicationPassword;
        if (Rest(site, *session, "GET", "/wp/v2/users/me").status == 200)
            return LoggedIn();
    }

    session->mode = AuthMode::kXmlRpc;
    std::string problem;
    int status = 0;
    XmlRpcCallOptions options;
    options.blogId = false;
    options.problem = &problem;
    options.status = &status;
    const XmlRpcAnswer blogs = XmlRpc(site, *session, "wp.getUsersBlogs", {}, options);
    if (blogs.ok)
        return LoggedIn();
    const bool xmlRpcOff = status == 405 || (blogs.fault && blogs.faultCode == 405);
    if (blogs.fault && blogs.faultCode == 403) {
        // An application password where the site offers none (plain http on a production site) is refused like a
        // wrong one: the user is told which password to give instead.
        if (!applicationPasswords && LooksLikeApplicationPassword(site.password))
            return Failed(blogs.faultString,
                KC_TEXT("这个 WordPress 不能用应用程序密码（它只在 https 或开发环境下可用）：请填写登录密码"));
        return Failed(
            blogs.faultString, KC_TEXT("用户名或密码不正确（WordPress：") + Internal(blogs.faultString) + "）");
    }

    if (rest) {
        bool wrongPassword = false;
        std::string answer;
        if (CookieLogin(site, *session, wrongPassword, answer))
            return LoggedIn();
        if (wrongPassword)
            return Failed(answer, KC_TEXT("用户名或密码不正确（WordPress 的登录页这样说）"));
        if (xmlRpcOff && !applicationPasswords)
            return Failed(answer,
                KC_TEXT(
                    "这个 WordPress 关闭了 XML-RPC，登录页也进不去，又不能用应用程序密码（要 https）：请在网站上打开 "
                    "XML-RPC，或改用 https 并填写应用程序密码"));
        if (applicationPasswords)
            return Failed(answer, KC_TEXT("用户名或密码不正确（应用程序密码、XML-RPC 和登录页都没有通过）"));
        return Failed(answer, KC_TEXT("WordPress 的登录没有通过（XML-RPC 和登录页都没有通过）"));
    }
    if (home.status >= 500 || (status == 0 && !problem.empty() && home.body.empty()))
        return Failed(home.body, KC_TEXT("网站出错了（HTTP ") + std::to_string(home.status) + "）");
    return Failed(home.body, KC_TEXT("这个地址不是 WordPress 网站（没有找到它的 REST 接口和 XML-RPC）"));
}

} // namespace kc::wordpress
