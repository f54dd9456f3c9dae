// The stand-in's ways in: the login form and its cookies, the REST nonce of a logged-in session, and who a REST
// request comes from.
#include "wordpress/sandbox/wp_sandbox_site.h"

#include <httplib.h>

#include <functional>

namespace kc::wordpress {
namespace {

// The name part WordPress gives its cookies: a hash of the site's address.
std::string CookieHash(std::string_view home)
{
    // Draws 32 hex digits from std::hash of the address, lowest four bits first, shifting the
    // value round by four bits each time. After the 15th and the 30th digit, the value is stirred
    // with the hash of the digits so far, so the second half does not repeat the first. std::hash
    // is implementation-defined, so the name holds only within one build.
    static const char kHex[] = "0123456789abcdef";
    std::string hash;
    std::size_t value = std::hash<std::string_view>{}(home);
    for (int i = 0; i < 32; ++i) {
        hash += kHex[value & 0x0F];
        value = (value >> 4) | (value << 60);
        if (i % 15 == 14)
            value ^= std::hash<std::string>{}(hash);
    }
    return hash;
}

// Looks through every Cookie header, matching the header name in any case. It splits each value at
// ';', drops leading spaces and returns the value of the first pair whose name matches exactly. A
// missing cookie and an empty one both give an empty string, and callers treat that as absent.
std::string Cookie(const httplib::Request& request, std::string_view name)
{
    for (const auto& [header, value] : request.headers) {
        if (sandbox::LowerAscii(header) != "cookie")
            continue;
        size_t at = 0;
        while (at < value.size()) {
            size_t end = value.find(';', at);
            if (end == std::string::npos)
                end = value.size();
            std::string_view piece(value.data() + at, end - at);
            while (!piece.empty() && piece.front() == ' ')
                piece.remove_prefix(1);
            const size_t eq = piece.find('=');
            if (eq != std::string_view::npos && piece.substr(0, eq) == name)
                return std::string(piece.substr(eq + 1));
            at = end + 1;
        }
    }
    return {};
}

// A form's field from a urlencoded body, the last of its name.
std::string FormField(const httplib::Request& request, std::string_view name)
{
    // The last field of the name wins: "log=a&log=b" gives "b". An absent field gives an empty
    // string.
    std::string value;
    for (const auto& [field, text] : sandbox::ParseQuery(request.body)) {
        if (field == name)
            value = text;
    }
    return value;
}

// The session token of a cookie's value "user%7Ctoken" (or with the bar decoded, as some clients keep it).
std::string TokenOf(std::string_view value)
{
    // The encoded bar is searched for first. "admin%7Cabc" and "admin|abc" both give "abc", and a
    // value with neither gives an empty token.
    const size_t encoded = value.find("%7C");
    if (encoded != std::string_view::npos)
        return std::string(value.substr(encoded + 3));
    const size_t bar = value.find('|');
    return bar == std::string_view::npos ? std::string() : std::string(value.substr(bar + 1));
}

// Derived from the token alone, so AdminAjax and RestUser compute the same ten digits without
// storing anything. The digits are the lowest 40 bits of the hash, least significant hex digit
// first.
std::string NonceOf(std::string_view token)
{
    static const char kHex[] = "0123456789abcdef";
    std::size_t value = std::hash<std::string>{}(std::string(token) + "|wp_rest");
    std::string nonce;
    for (int i = 0; i < 10; ++i) {
        nonce += kHex[value & 0x0F];
        value >>= 4;
    }
    return nonce;
}

// Builds the whole page on each call. The typed user name goes back into the user field, so a
// refused login keeps it.
std::string LoginFormPage(std::string_view home, std::string_view error, std::string_view user)
{
    std::string page = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"UTF-8\"><title>登录 &lsaquo; "
                       "WordPress</title></head>\n<body class=\"login\">\n<div id=\"login\">\n";
    if (!error.empty())
        page += "<div id=\"login_error\">" + std::string(error) + "<br /></div>\n";
    page += "<form name=\"loginform\" id=\"loginform\" action=\"" + std::string(home)
        + "/wp-login.php\" method=\"post\">\n<p><label for=\"user_login\">用户名或电子邮箱地址</label>\n"
          "<input type=\"text\" name=\"log\" id=\"user_login\" value=\""
        + std::string(user)
        + "\" /></p>\n<p><label for=\"user_pass\">密码</label>\n<input type=\"password\" name=\"pwd\" "
          "id=\"user_pass\" value=\"\" /></p>\n<input type=\"submit\" name=\"wp-submit\" id=\"wp-submit\" "
          "value=\"登录\" />\n<input type=\"hidden\" name=\"testcookie\" value=\"1\" "
          "/>\n</form>\n</div>\n</body></html>\n";
    return page;
}

} // namespace

void WpSandbox::Impl::LoginPage(WpCall& call)
{
    // Without the loginForm option the page answers just as an unknown page would.
    if (!options.loginForm) {
        SendHtml(call, 404, "<html><body><h1>Page not found</h1></body></html>");
        return;
    }
    // The site's path with a trailing slash, or "/" for a site at the server root, so the cookies
    // scoped to it reach every page of the site.
    const std::string cookiePath = HomePath().empty() ? "/" : HomePath() + "/";
    // Sent with every answer, the GET form included, so the POST that follows can show that the
    // browser keeps cookies.
    call.response.set_header(
        "Set-Cookie", "wordpress_test_cookie=WP%20Cookie%20check; path=" + cookiePath + "; HttpOnly");
    if (call.method != "POST") {
        SendHtml(call, 200, LoginFormPage(Home(), {}, {}));
        return;
    }
    const std::string user = FormField(call.request, "log");
    const std::string password = FormField(call.request, "pwd");
    const auto refuse = [&](const std::string& error) { SendHtml(call, 200, LoginFormPage(Home(), error, user)); };
    // Only a form that says it sent testcookie=1 is held to the cookie check; a client posting
    // without that field skips it.
    if (FormField(call.request, "testcookie") == "1" && Cookie(call.request, "wordpress_test_cookie").empty()) {
        refuse("<strong>Error:</strong> Cookies are blocked or not supported by your browser. You must "
               "<a href=\"https://wordpress.org/documentation/article/cookies/\">enable cookies</a> to use WordPress.");
        return;
    }
    std::string token;
    {
        // The account lookup, the password check and the session insert all run under one hold of
        // mutex, the same lock the other handlers take before reading sessions.
        const std::lock_guard lock(mutex);
        const auto account
            = std::find_if(accounts.begin(), accounts.end(), [&](const WpSandboxAccount& a) { return a.user == user; });
        if (account == accounts.end()) {
            refuse(
                "<strong>Error:</strong> The username <strong>" + user + "</strong> is not registered on this site.");
            return;
        }
        // The form takes the login password only: an application password is for the APIs.
        if (account->password != password) {
            refuse("<strong>Error:</strong> The password you entered for the username <strong>" + user
                + "</strong> is incorrect. <a href=\"" + Home()
                + "/wp-login.php?action=lostpassword\">Lost your "
                  "password?</a>");
            return;
        }
        static const char kHex[] = "0123456789abcdef";
        // A 40-digit hex token from random(). sessions maps it to the user name, and the cookies
        // below carry "user%7Ctoken" for TokenOf to split.
        for (int i = 0; i < 40; ++i)
            token += kHex[random() % 16];
        sessions[token] = user;
    }
    const std::string hash = CookieHash(Home());
    const std::string value = user + "%7C" + token;
    const std::string base = HomePath();
    // The plain cookie goes out twice, scoped to the plugins path and to the admin path, and
    // AdminAjax reads it. The logged_in cookie covers the whole site, and RestUser reads it.
    // httplib keeps each Set-Cookie as a header line of its own.
    call.response.set_header(
        "Set-Cookie", "wordpress_" + hash + "=" + value + "; path=" + base + "/wp-content/plugins; HttpOnly");
    call.response.set_header(
        "Set-Cookie", "wordpress_" + hash + "=" + value + "; path=" + base + "/wp-admin; HttpOnly");
    call.response.set_header(
        "Set-Cookie", "wordpress_logged_in_" + hash + "=" + value + "; path=" + cookiePath + "; HttpOnly");
    // Goes to redirect_to when the form names one, and to the admin area otherwise.
    std::string redirect = FormField(call.request, "redirect_to");
    if (redirect.empty())
        redirect = Home() + "/wp-admin/";
    Redirect(call, 302, redirect);
}

void WpSandbox::Impl::AdminAjax(WpCall& call)
{
    // The admin pages know their user by the cookie of path /wp-admin.
    const std::string token = TokenOf(Cookie(call.request, "wordpress_" + CookieHash(Home())));
    bool known = false;
    {
        const std::lock_guard lock(mutex);
        known = !token.empty() && sessions.count(token) != 0;
    }
    // Any other action, and any request without a live session, gets status 400 with the body "0".
    if (call.Query("action") != "rest-nonce" || !known) {
        SendHtml(call, 400, "0");
        return;
    }
    SendHtml(call, 200, NonceOf(token));
}

// Returns the user a REST request acts for, or an empty string for an anonymous one. badNonce is
// set only when a logged-in cookie came with a nonce that does not match, and Rest turns that into
// a 403.
std::string WpSandbox::Impl::RestUser(const WpCall& call, bool& badNonce) const
{
    badNonce = false;
    const std::string authorization = call.request.get_header_value("Authorization");
    if (sandbox::LowerAscii(authorization).starts_with("basic ")) {
        std::string decoded;
        if (sandbox::DecodeBase64(authorization.substr(6), decoded)) {
            // Split at the first colon: the user part ends there, and the password may itself
            // contain colons.
            const size_t colon = decoded.find(':');
            if (colon != std::string::npos) {
                const std::lock_guard lock(mutex);
                // Where application passwords are not available the header is ignored, and a wrong one lets no
                // one in: the same answer as no credentials at all.
                const std::string user
                    = CheckApplicationPasswordLocked(decoded.substr(0, colon), decoded.substr(colon + 1));
                if (!user.empty())
                    return user;
            }
        }
    }
    // Reached when there is no Basic header, when it does not decode or has no colon, or when the
    // application password is refused.
    const std::string token = TokenOf(Cookie(call.request, "wordpress_logged_in_" + CookieHash(Home())));
    if (token.empty())
        return {};
    std::string user;
    {
        const std::lock_guard lock(mutex);
        const auto session = sessions.find(token);
        if (session == sessions.end())
            return {};
        user = session->second;
    }
    // The login's cookies count only with the nonce of their session: without one the request is logged out.
    std::string nonce = call.request.get_header_value("X-WP-Nonce");
    // The header is preferred; the _wpnonce query parameter is used only when the header is
    // missing or empty.
    if (nonce.empty())
        nonce = call.Query("_wpnonce");
    if (nonce.empty())
        return {};
    if (nonce != NonceOf(token)) {
        badNonce = true;
        return {};
    }
    return user;
}

} // namespace kc::wordpress
