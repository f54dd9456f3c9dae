// Every published article's address: from the answer of a shop that names it, from the list of a 2.7.3 shop that
// does not (one look per article, by title in its category, however many sites add to the shop at once), and
// counted as unknown when neither tells. A shop that forgets its sessions mid-run costs no article.
#include "run_harness.h"

#include "log/file_name_cleaning.h"
#include "support/fake_http_server.h"

#include <gtest/gtest.h>

#include <map>

namespace kc::run::testing {
namespace {

int IdOf(const std::string& address)
{
    const size_t at = address.rfind("id=");
    return at == std::string::npos ? 0 : std::atoi(address.c_str() + at + 3);
}

int ListLooks(const ecshop::SandboxShop& shop)
{
    int looks = 0;
    for (const ecshop::SandboxRequest& request : shop.Requests())
        looks += request.target.find("act=list") != std::string::npos ? 1 : 0;
    return looks;
}

// What the address file of the site with that label holds (internal text label; one file per site and run).
std::string AddressFileOf(const RunHarness& h, const std::string& label)
{
    const std::string prefix = log::CleanFileName(label) + " ";
    for (const auto& entry : std::filesystem::directory_iterator(h.Dir() / text::NativePath(U("文章地址")))) {
        if (text::InternalPath(entry.path().filename()).starts_with(prefix))
            return test::ReadFileBytes(entry.path());
    }
    return {};
}

class BothAnswers : public ::testing::TestWithParam<ecshop::SandboxArticleAnswer> { };

INSTANTIATE_TEST_SUITE_P(ArticleAddresses, BothAnswers,
    ::testing::Values(ecshop::SandboxArticleAnswer::kPlain, ecshop::SandboxArticleAnswer::kWithAddress),
    [](const ::testing::TestParamInfo<ecshop::SandboxArticleAnswer>& info) {
        return info.param == ecshop::SandboxArticleAnswer::kPlain ? "Release273" : "NamedInTheAnswer";
    });

// Four sites add to one shop at the same moments (its answers slowed so that they interleave): each records the
// addresses of its own articles, never the newest row of another's, in its address file and its counts.
TEST_P(BothAnswers, SitesAddingToOneShopAtOnceRecordTheirOwnArticles)
{
    RunHarness h;
    ecshop::SandboxOptions options;
    options.articleAnswer = GetParam();
    options.faults.delayShare = 1;
    options.faults.delayMs = 5;
    for (int i = 1; i < 4; ++i)
        options.moreAccounts.emplace_back("editor" + std::to_string(i), "pw");
    ecshop::SandboxShop& shop = h.AddShop(options);
    for (int i = 0; i < 4; ++i) {
        sites::SiteConfig& site
            = h.AddSite(shop, h.WriteArticles("f" + std::to_string(i), 6, "s" + std::to_string(i) + "-"));
        site.intervalMin = site.intervalMax = 0;
        if (i >= 1) {
            site.user = "editor" + std::to_string(i);
            site.password = "pw";
        }
    }
    h.SetOptions([](RunOptions& o) { o.concurrentSites = "4"; });
    h.Run();

    std::map<int, std::string> titleOf;
    for (const ecshop::SandboxArticle& article : shop.Articles())
        titleOf[article.id] = article.title;
    for (int i = 0; i < 4; ++i) {
        const SiteOutcome& outcome = h.run->State().outcomes[static_cast<size_t>(i)];
        EXPECT_EQ(outcome.published, 6);
        EXPECT_EQ(outcome.addressesUnknown, 0);
        ASSERT_EQ(outcome.addresses.size(), 6u) << i;
        std::string file;
        for (const std::string& address : outcome.addresses) {
            EXPECT_TRUE(address.starts_with(shop.ShopUrl() + "/article.php?id=")) << address;
            EXPECT_TRUE(titleOf[IdOf(address)].starts_with("s" + std::to_string(i) + "-"))
                << "site " << i + 1 << " recorded " << address << ", the article " << titleOf[IdOf(address)];
            file += address + "\r\n";
        }
        EXPECT_EQ(AddressFileOf(h, h.labels[static_cast<size_t>(i)]), file);
    }
    // A 2.7.3 shop's list is read once per article, one that names its articles not at all.
    EXPECT_EQ(ListLooks(shop), GetParam() == ecshop::SandboxArticleAnswer::kPlain ? 24 : 0);
    EXPECT_EQ(h.host.ended.at(0).publishedTotal, 24);
}

// A shop that answers "added" and then shows a list without the article: published all the same (the shop said
// so), its address unknown, counted and said.
TEST(ArticleAddresses, AnArticleTheListDoesNotShowIsPublishedWithoutAnAddress)
{
    test::FakeHttpServer fake;
    ASSERT_TRUE(fake.IsRunning());
    const auto page = [](const std::string& body) {
        return test::FakeAnswer::Text(
            "<html><head><title>" + text::ToUtf8(U("系统信息")) + "</title></head><body>" + body + "</body></html>")
            .WithHeader("Content-Type", "text/html; charset=utf-8");
    };
    fake.On("/admin/privilege.php", [](const test::RecordedRequest&) {
        return test::FakeAnswer::Text("<html><head><title>ECSHOP 管理中心</title></head></html>")
            .WithHeader("Content-Type", "text/html; charset=utf-8");
    });
    fake.On("/admin/article.php", [&page](const test::RecordedRequest& request) {
        if (request.method == "POST")
            return page("<b>文章已经添加成功</b><a href=\"article.php?act=list\">返回文章列表</a>");
        return page("<table id=\"list-table\"><tr><th>文章标题</th></tr></table>");
    });
    RunHarness h;
    sites::SiteConfig site;
    site.enabled = true;
    site.domain = "127.0.0.1:" + std::to_string(fake.Port());
    site.adminDir = "admin";
    site.user = "admin";
    site.password = "admin123";
    site.articleDir = h.WriteArticles("a", 2, "lost");
    site.fileFilter = "*.txt";
    site.categoryIds = "4";
    h.sites.Append(site);
    h.Run();

    const SiteOutcome& outcome = h.run->State().outcomes[0];
    EXPECT_EQ(outcome.published, 2);
    EXPECT_EQ(outcome.addressesUnknown, 2);
    EXPECT_TRUE(outcome.addresses.empty());
    EXPECT_EQ(h.CountStartingWith(1, U("文章已发布，但网站的回答里没有它的地址")), 2);
    EXPECT_EQ(h.host.ended.at(0).publishedTotal, 2);
}

// A 2.7.3 shop keeps its sessions in a table that a restart of its database empties: every site is logged out
// and its next form goes to the login page. The site logs in again and goes on; nothing is lost or added twice.
TEST_P(BothAnswers, ASessionTheShopForgetsCostsNoArticle)
{
    RunHarness h;
    ecshop::SandboxOptions options;
    options.articleAnswer = GetParam();
    options.endSessionsEvery = 3;
    ecshop::SandboxShop& shop = h.AddShop(options);
    h.AddSite(shop, h.WriteArticles("a", 8, "kept")).deleteAfter = true;
    h.Run();

    std::vector<std::string> titles = h.Received(0);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles,
        (std::vector<std::string>{"kept01", "kept02", "kept03", "kept04", "kept05", "kept06", "kept07", "kept08"}));
    EXPECT_EQ(h.CountOf(1, U("网站的登录已失效，重新登录")), 2);
    EXPECT_EQ(h.CountStartingWith(1, U("更新失败")), 0);
    EXPECT_EQ(h.run->State().outcomes[0].addresses.size(), 8u);
    EXPECT_EQ(h.host.ended.at(0).publishedTotal, 8);
}

} // namespace
} // namespace kc::run::testing
