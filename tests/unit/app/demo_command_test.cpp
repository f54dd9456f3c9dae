// The demo publishes to both kinds of site in one run, a WordPress site among its sandbox shops, and says where to
// look at what each received.
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(DemoCommand, PublishesToTheShopsAndTheWordPressSiteAndSaysWhereToLook)
{
    kc::test::TempDir dir;
    const fs::path home = dir.Path() / "demo";
    for (const char* run : {"first", "reused"}) {
        const kc::test::CourierResult result = kc::test::RunCourier({"demo", "--home", home.string(), "--quiet"});
        ASSERT_EQ(result.status, 0) << run << result.err;
        const std::string& out = result.out;
        EXPECT_NE(out.find("日志文件："), std::string::npos) << out;
        // Each shop got articles, and the WordPress site two sticky posts with tags and a featured image.
        const std::regex shop(R"(网店[^\n]*：([1-9]\d*) 篇\n)");
        EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), shop), std::sregex_iterator()), 3) << out;
        const std::regex blog(R"(WordPress 站点，http://127\.0\.0\.1:\d+/（[^\n]*：2 篇\n)");
        EXPECT_TRUE(std::regex_search(out, blog)) << out;
        const std::regex post(
            R"(http://127\.0\.0\.1:\d+/\?p=\d+  \[行业动态\] [^\n]*（置顶）  （标签：[^\n]+?）  （特色图片：http://127\.0\.0\.1:\d+/wp-content/uploads/)");
        EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), post), std::sregex_iterator()), 2)
            << run << out;
    }
    // The site is a WordPress site in the settings, as the window and every command read it.
    const std::string settings = kc::test::ReadFileBytes(home / "Kestrune Courier.ini");
    EXPECT_NE(settings.find(kc::text::FromUtf8("后台类型=1")), std::string::npos);
}

} // namespace
