// The WordPress back end's login against real WordPress sites: each way in where the site offers it, and one clear
// line for each way it fails.
#include "backends/back_ends.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "sites/site_config.h"
#include "support/real_wordpress.h"
#include "text/literal.h"
#include "wordpress/wp_site.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kc::wordpress {
namespace {

sites::SiteConfig SiteOf(const std::string& name, const std::string& password)
{
    sites::SiteConfig site;
    site.enabled = true;
    site.backEndKind = 1;
    site.domain = test::RealWordPress::Get().Site(name).domain;
    site.user = "admin";
    site.password = password;
    return site;
}

TEST(RealWordPressLogin, EachSiteLetsTheUserInTheWayItOffers)
{
    KC_NEED_REAL_WORDPRESS();
    const std::string appPassword = test::RealWordPress::Get().Site("A").applicationPassword;
    ASSERT_FALSE(appPassword.empty());
    struct Case {
        const char* site;
        std::string password;
        AuthMode mode;
        const char* restRootEnd; // the API's root as the site names it
    } cases[] = {
        {"A", appPassword, AuthMode::kApplicationPassword, "/index.php?rest_route=/"},
        // The login password where application passwords work too: XML-RPC takes it.
        {"A", "admin123", AuthMode::kXmlRpc, "/index.php?rest_route=/"},
        {"B", "admin123", AuthMode::kXmlRpc, "/wp-json/"},
        // XML-RPC switched off: the login form and the REST nonce.
        {"C", "admin123", AuthMode::kCookieNonce, "/wp-json/"},
    };
    for (const Case& c : cases) {
        sites::SiteConfig site = SiteOf(c.site, c.password);
        const backend::LoginResult login = backends::BackEndOf(site).Login(site);
        ASSERT_TRUE(login.ok) << c.site << ": " << text::ToUtf8(login.reason);
        const std::shared_ptr<WpSession> session = SessionOf(site);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->mode, c.mode) << c.site;
        EXPECT_TRUE(session->restRoot.ends_with(c.restRootEnd)) << session->restRoot;
    }
}

TEST(RealWordPressLogin, EachFailureIsOneLineThatSaysWhich)
{
    KC_NEED_REAL_WORDPRESS();
    ecshop::SandboxShop shop;
    ASSERT_TRUE(shop.Start());
    struct Case {
        const char* name;
        sites::SiteConfig site;
        const char* line; // the start of the reason (UTF-8)
    } cases[] = {
        {"wrong password over XML-RPC", SiteOf("B", "wrong"), "用户名或密码不正确"},
        {"wrong password at the login form", SiteOf("C", "wrong"), "用户名或密码不正确"},
        {"wrong application password", SiteOf("A", "wrongwrongwrongwrongwrong"), "用户名或密码不正确"},
        {"an application password where the site offers none", SiteOf("B", "abcd EFGH ijkl MNOP qrst UVWX"),
            "这个 WordPress 不能用应用程序密码"},
        {"an EcShop shop is no WordPress", SiteOf("A", "x"), "这个地址不是 WordPress 网站"},
        {"nothing listens", SiteOf("A", "x"), "网站没有回答"},
    };
    cases[4].site.domain = "127.0.0.1:" + std::to_string(shop.Port());
    cases[5].site.domain = "127.0.0.1:1";
    for (Case& c : cases) {
        const backend::LoginResult login = backends::BackEndOf(c.site).Login(c.site);
        EXPECT_FALSE(login.ok) << c.name;
        EXPECT_TRUE(text::ToUtf8(login.reason).starts_with(c.line)) << c.name << ": " << text::ToUtf8(login.reason);
    }
}

} // namespace
} // namespace kc::wordpress
