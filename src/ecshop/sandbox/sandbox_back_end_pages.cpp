// The sandbox shop's back-end frame: the login, the frameset pages, the dispatch of the back end's pages and the
// sitemap page.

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

// On signin, checks the captcha, then the security code, then the account, and stops at the first
// failure with a link back to the login form. Logout ends the session. Any other act shows the
// login form.
void SandboxShop::Impl::Privilege(Call& call)
{
    const std::string act = Param(call, "act");
    if (act == "signin") {
        const std::vector<SandboxLink> back = {{KC_TEXT("返回上一页"), "privilege.php?act=login"}};
        bool captchaOn = false;
        {
            const std::lock_guard lock(mutex);
            // captcha is read under the lock because it is shared state; options are read without
            // it.
            captchaOn = captcha;
        }
        // Both sides are lowered to ASCII lowercase, so the captcha comparison ignores case.
        if (captchaOn && SandboxLowerAscii(Param(call, "captcha")) != SandboxLowerAscii(options.captchaCode)) {
            SendMessage(call, KC_TEXT("您输入的验证码不正确。"), back);
            return;
        }
        // An empty configured security code means the safecode field is not checked.
        if (!options.securityCode.empty() && Param(call, "safecode") != options.securityCode) {
            SendMessage(call, KC_TEXT("您输入的安全码不正确。"), back);
            return;
        }
        const std::string user = Param(call, "username");
        if (!KnownAccount(user, Param(call, "password"))) {
            SendMessage(call, KC_TEXT("您输入的帐号信息不正确。"), back);
            return;
        }
        std::string id;
        {
            const std::lock_guard lock(mutex);
            // The new session id and its user are stored under the same lock, and the cookie set
            // below carries that id for every path.
            id = NewSessionIdLocked();
            sessions[id] = user;
        }
        call.response.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + id + "; path=/");
        Redirect(call, "./index.php");
        return;
    }
    if (act == "logout") {
        const std::string id = Cookie(call.request, kSessionCookie);
        {
            const std::lock_guard lock(mutex);
            // Erasing an id that is not in sessions does nothing, so logging out twice or without
            // a cookie still redirects.
            sessions.erase(id);
        }
        call.response.set_header(
            "Set-Cookie", std::string(kSessionCookie) + "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
        Redirect(call, "privilege.php?act=login");
        return;
    }
    bool captchaOn = false;
    {
        const std::lock_guard lock(mutex);
        captchaOn = captcha;
    }
    SendHtml(call, SandboxLoginPage(Charset(), captchaOn, options.captchaCode));
}

// Serves the frameset parts by act: top, menu and main, while any other act gets the frameset
// itself. The main page's counts are read under the lock.
void SandboxShop::Impl::Index(Call& call)
{
    const std::string act = Param(call, "act");
    if (act == "top") {
        SendHtml(call, SandboxTopPage(Charset(), options.user));
    } else if (act == "menu") {
        SendHtml(call, SandboxMenuPage(Charset()));
    } else if (act == "main") {
        int articleCount = 0;
        int categoryCount = 0;
        {
            const std::lock_guard lock(mutex);
            articleCount = static_cast<int>(articles.size());
            categoryCount = static_cast<int>(categories.size());
        }
        SendHtml(call, SandboxMainPage(Charset(), articleCount, categoryCount));
    } else {
        SendHtml(call, SandboxFramesetPage(Charset()));
    }
}

// privilege.php is served before the session check, so login and logout work without a session.
// Unknown pages get a 404 before that check too. The remaining pages redirect to the login form
// when there is no admin session, and an empty page is served as the index.
void SandboxShop::Impl::Admin(Call& call, std::string_view page)
{
    if (page == "privilege.php") {
        Privilege(call);
        return;
    }
    if (page != "" && page != "index.php" && page != "article.php" && page != "articlecat.php"
        && page != "sitemap.php") {
        SendHtml(call, SandboxNotFoundPage(Charset()), 404);
        return;
    }
    if (!AdminSession(call)) {
        Redirect(call, "privilege.php?act=login");
        return;
    }
    if (page == "article.php")
        Article(call);
    else if (page == "articlecat.php")
        ArticleCategory(call);
    else if (page == "sitemap.php")
        Sitemap(call);
    else
        Index(call);
}

// Any method but POST shows the settings form. A POST saves the non-empty posted settings and
// rebuilds the sitemap XML.
void SandboxShop::Impl::Sitemap(Call& call)
{
    if (call.request.method != "POST") {
        std::vector<std::pair<std::string, std::string>> settings;
        {
            const std::lock_guard lock(mutex);
            settings = sitemapSettings;
        }
        std::string form = "<form method=\"post\" action=\"sitemap.php\" name=\"theForm\">\r\n<table>\r\n";
        for (const auto& [name, value] : settings) {
            // A setting whose name contains "priority" offers 0.1 to 1.0: tenth 5 gives "0.5" and
            // tenth 10 gives "1.0". Any other setting offers the change frequencies.
            const bool priority = name.find("priority") != std::string::npos;
            std::vector<std::string> choices;
            if (priority) {
                for (int tenth = 1; tenth <= 10; ++tenth)
                    choices.push_back(tenth == 10 ? "1.0" : "0." + std::to_string(tenth));
            } else {
                choices = {"always", "hourly", "daily", "weekly", "monthly", "yearly", "never"};
            }
            form += "<tr><td>" + SandboxHtmlEscape(name) + "</td><td><select name=\"" + SandboxHtmlEscape(name) + "\">";
            for (const std::string& choice : choices)
                form += "<option value=\"" + choice + "\"" + (choice == value ? " selected=\"selected\"" : "") + ">"
                    + choice + "</option>";
            form += "</select></td></tr>\r\n";
        }
        form += "</table>\r\n<input type=\"hidden\" name=\"act\" value=\"edit\" />\r\n"
                "<input type=\"submit\" value=\" OK \" />\r\n</form>\r\n";
        SendHtml(call, SandboxMessagePage(Charset(), KC_TEXT("站点地图"), {}, form));
        return;
    }
    // When the sitemap is not writable, the settings stay unchanged and nothing is rebuilt.
    if (!options.sitemapWritable) {
        SendMessage(call, KC_TEXT("生成站点地图失败，请检查站点根目录和 data 目录是否可写。"),
            {{KC_TEXT("返回上一页"), "javascript:history.back()"}});
        return;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset>\n";
    {
        const std::lock_guard lock(mutex);
        for (auto& [name, value] : sitemapSettings) {
            const std::string posted = Param(call, name);
            // An empty or missing field keeps the stored value.
            if (!posted.empty())
                value = posted;
        }
        // articles is walked in key order, so the URLs follow ascending article id.
        for (const auto& [id, article] : articles)
            xml += "<url><loc>" + ShopUrlOf() + "/article.php?id=" + std::to_string(id) + "</loc></url>\n";
        sitemapXml = xml + "</urlset>\n";
        // sitemapRebuilds counts each completed rebuild.
        ++sitemapRebuilds;
    }
    // A later release links the file; 2.7.3 only says it is written.
    const std::string address = ShopUrlOf() + "/sitemaps.xml";
    if (NamesArticles())
        SendMessage(call, KC_TEXT("站点地图已经生成到相应目录下。"), {{address, address}});
    else
        SendMessage(call, KC_TEXT("站点地图已经生成到相应目录下。"), SandboxBackLinks());
}

} // namespace kc::ecshop
