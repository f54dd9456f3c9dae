// Rebuilding a shop's sitemap through its back end: the form's own values go back as the shop keeps them, the
// rebuilt answer names the file, and a shop that cannot write says why.
#include "ecshop/sitemap.h"

#include "client_test_helpers.h"

#include <map>

namespace kc::ecshop::testing {
namespace {

// The page holds two selects, one hidden input and one submit button. A select with a selected
// option gives that option's value, and here the other select offers only one option. The submit
// input has no name and is not counted.
TEST(SitemapFormFields, EachSelectsChoiceAndTheHiddenFields)
{
    const std::string page
        = "<form action=\"sitemap.php\"><select name=\"homepage_changefreq\"><option value=\"always\">"
          "always</option><option value=\"daily\" selected>daily</option></select>"
          "<select name=\"content_priority\"><option value=\"0.1\">0.1</option></select>"
          "<input type=\"hidden\" name=\"act\" value=\"edit\" /><input type=\"submit\" value=\"OK\" /></form>";
    const auto fields = SitemapFormFields(page);
    // A map ignores order and would fold duplicate names into one, so the vector's own size is
    // checked next to catch extra or repeated fields.
    const std::map<std::string, std::string> byName(fields.begin(), fields.end());
    EXPECT_EQ(fields.size(), 3u);
    EXPECT_EQ(byName,
        (std::map<std::string, std::string>{
            {"homepage_changefreq", "daily"}, {"content_priority", "0.1"}, {"act", "edit"}}));
}

TEST(RebuildSitemap, PostsTheShopsOwnValuesBack)
{
    // Both encodings are run because the shop's form is read and posted back in the site's own
    // charset.
    for (const SandboxEncoding encoding : {SandboxEncoding::kUtf8, SandboxEncoding::kGbk}) {
        SandboxOptions options;
        options.encoding = encoding;
        SandboxShop shop(options);
        ASSERT_TRUE(shop.Start());
        // These values are set in the shop before the rebuild. Comparing them afterwards shows
        // that the post sent the form's current values and did not replace them.
        const std::vector<std::pair<std::string, std::string>> own
            = {{"homepage_changefreq", "daily"}, {"homepage_priority", "0.5"}, {"category_changefreq", "monthly"},
                {"category_priority", "0.3"}, {"content_changefreq", "never"}, {"content_priority", "1.0"}};
        shop.SetSitemapSettings(own);
        sites::SiteConfig site = SiteFor(shop);
        ASSERT_TRUE(Login(site));
        const SitemapResult result = RebuildSitemap(site);
        EXPECT_TRUE(result.rebuilt) << text::ToUtf8(result.reason);
        EXPECT_EQ(result.address, shop.ShopUrl() + "/sitemaps.xml");
        EXPECT_EQ(shop.SitemapRebuilds(), 1);
        EXPECT_EQ(shop.SitemapSettings(), own) << "the shop's settings changed";
        std::string post;
        // If more than one POST reached sitemap.php, the last one's body is kept.
        for (const auto& request : shop.Requests()) {
            if (request.method == "POST" && request.target.find("sitemap.php") != std::string::npos)
                post = request.body;
        }
        // The select's stored value and the hidden act field must both appear in the posted body.
        EXPECT_NE(post.find("content_changefreq=never"), std::string::npos) << post;
        EXPECT_NE(post.find("act=edit"), std::string::npos) << post;
    }
}

TEST(RebuildSitemap, AShopThatCannotWriteOrHasNoPageSaysWhy)
{
    SandboxOptions options;
    // The shop serves the page but cannot write the file, so the rebuild's own answer has to carry
    // the reason.
    options.sitemapWritable = false;
    SandboxShop shop(options);
    ASSERT_TRUE(shop.Start());
    sites::SiteConfig site = SiteFor(shop);
    ASSERT_TRUE(Login(site));
    const SitemapResult refused = RebuildSitemap(site);
    EXPECT_FALSE(refused.rebuilt);
    EXPECT_NE(refused.reason.find(U("生成站点地图失败")), std::string::npos) << text::ToUtf8(refused.reason);

    // A back end without the page (an older or changed shop) answers something else.
    test::FakeHttpServer other;
    // Only this path is served, and it answers 404. RebuildSitemap is called without a login here.
    other.On("/admin/sitemap.php", test::FakeAnswer::Text("<html><body>not here</body></html>", 404));
    sites::SiteConfig elsewhere = SiteAt(other.BaseUrl());
    const SitemapResult none = RebuildSitemap(elsewhere);
    EXPECT_FALSE(none.rebuilt);
    EXPECT_NE(none.reason.find(U("后台没有站点地图的设置页")), std::string::npos) << text::ToUtf8(none.reason);
}

} // namespace
} // namespace kc::ecshop::testing
