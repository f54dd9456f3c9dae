// A run's history and report against sandbox shops that refuse and cut answers: the counts the run database
// holds equal what the shops hold and what the summary says, and the report shows every address and failure.
#include "run_harness.h"

#include "records/days.h"
#include "records/history_queries.h"
#include "run/run_report.h"

#include <gtest/gtest.h>

#include <set>

namespace kc::run::testing {
namespace {

TEST(RunHistory, TheDatabaseCountsWhatTheShopsHoldAndTheReportShowsIt)
{
    RunHarness h;
    h.SetOptions([](RunOptions& o) { o.retryOnFailure = true; });
    h.EnableJournal();
    const std::string folder = h.WriteArticles("articles", 12, "h");
    ecshop::SandboxOptions cutting;
    cutting.faults.resetShare = 0.3;
    cutting.faults.postsOnly = true;
    cutting.host = "127.0.0.1";
    h.AddSite(h.AddShop(cutting), folder).deleteAfter = true;
    ecshop::SandboxOptions second;
    second.host = "127.0.0.2";
    ecshop::SandboxShop& missing = h.AddShop(second);
    // Its own folder: sharing the first site's, it could find every file already published and deleted.
    h.AddSite(missing, h.WriteArticles("refused", 3, "r"));
    h.sites.sites[1].domain = "127.0.0.2:" + std::to_string(missing.Port());
    h.sites.sites[1].categoryIds = "999"; // the shop has no such category: it refuses every article
    ecshop::SandboxOptions third;
    third.host = "127.0.0.3";
    h.AddSite(h.AddShop(third), folder).password = "wrong";
    h.sites.sites[2].domain = "127.0.0.3:" + std::to_string(h.shops[2]->Port());
    h.Run();

    const RunSummary& summary = h.host.ended.at(0);
    const int today = records::LocalDay(records::NowMs());
    const std::vector<records::SiteSummary> sites = records::SiteSummaries(h.database, today, today);
    ASSERT_EQ(sites.size(), 3u);
    int64_t published = 0;
    int64_t failed = 0;
    for (const records::SiteSummary& site : sites) {
        const size_t n = site.domain == h.sites.sites[0].domain ? 0 : site.domain == h.sites.sites[1].domain ? 1 : 2;
        EXPECT_EQ(site.total.published, static_cast<int64_t>(h.Received(n).size())) << site.domain;
        EXPECT_EQ(site.total.published, h.sites.sites[n].publishedCount) << site.domain;
        EXPECT_EQ(site.total.runs, 1);
        published += site.total.published;
        failed += site.total.failed;
        if (n == 1) {
            EXPECT_GT(site.total.failed, 0);
        }
        if (n == 2) {
            EXPECT_EQ(site.total.loginFailures, 1);
            EXPECT_EQ(site.lastLogins, std::vector<records::Login>{records::Login::kFailed});
        }
    }
    EXPECT_EQ(published, summary.publishedTotal);
    EXPECT_EQ(failed, summary.failedTotal);
    const std::vector<records::RunRow> runs = records::LastRuns(h.database, 5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].published, summary.publishedTotal);
    EXPECT_EQ(runs[0].failed, summary.failedTotal);
    EXPECT_EQ(runs[0].sites, 3);

    // The report: written, named in the database, every address a link, the failures by the shop's reason.
    ASSERT_FALSE(summary.reportPath.empty());
    EXPECT_EQ(runs[0].report, text::InternalPath(summary.reportPath));
    const std::string page = test::ReadFileBytes(summary.reportPath);
    for (const auto& article : h.shops[0]->Articles()) {
        if (article.title.starts_with("h")) {
            EXPECT_NE(page.find("/article.php?id=" + std::to_string(article.id) + "\">"), std::string::npos)
                << article.id;
        }
    }
    EXPECT_NE(page.find("失败原因"), std::string::npos);
    EXPECT_NE(page.find("登录失败"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The site that failed its login is listed first.
    EXPECT_LT(page.find("127.0.0.3:"), page.find("127.0.0.1:"));
}

TEST(RunReport, EscapesWhatShopsAndArticlesSayAndFoldsLongLists)
{
    RunReport report;
    report.title = "更新报告";
    report.when = "2026-12-13 10:00:00";
    for (int n = 1; n <= 400; ++n) {
        ReportSite site;
        site.number = n;
        site.label = "shop" + std::to_string(n) + "<b>(admin)";
        site.login = records::Login::kLoggedIn;
        site.published = 1;
        site.addresses = {"javascript:alert(1)", "http://shop.example/a?x=1&y=\"2\""};
        if (n == 7) {
            site.failed = 1;
            site.failures.push_back({false, "<img src=x onerror=alert(1)>", "</pre><script>alert(1)</script>",
                "<script>alert(2)</script> refused"});
        }
        report.sites.push_back(std::move(site));
    }
    const std::string page = RunReportPage(report);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("href=\"javascript:"), std::string::npos);
    EXPECT_NE(page.find("javascript:alert(1)"), std::string::npos); // shown as text
    EXPECT_NE(page.find("href=\"http://shop.example/a?x=1&amp;y=&quot;2&quot;\""), std::string::npos);
    EXPECT_NE(page.find("Content-Security-Policy"), std::string::npos);
    EXPECT_NE(page.find("shop1&lt;b&gt;(admin)"), std::string::npos);
    // Past a few hundred sites the summary folds into a closed section; the site with a failure comes first.
    EXPECT_NE(page.find("<details><summary>其余 100 个站点</summary>"), std::string::npos);
    EXPECT_LT(page.find("shop7&lt;b&gt;"), page.find("shop1&lt;b&gt;"));
}

// Runs that end within one second keep a report each, readable by the user alone, and its addresses are whole
// links: a page opened from disk has no shop to be relative to.
TEST(RunReport, EveryRunKeepsItsOwnPageWithWholeAddresses)
{
    test::TempDir folder;
    ReportSite site;
    site.number = 1;
    site.label = "shop(admin)";
    site.login = records::Login::kLoggedIn;
    site.published = 1;
    site.addresses = {"http://shop.example/article.php?id=4"};
    RunReport report;
    report.sites.push_back(site);
    const std::string page = RunReportPage(report);
    EXPECT_NE(page.find(">http://shop.example/article.php?id=4</a>"), std::string::npos);

    std::set<std::filesystem::path> written;
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path path = WriteReportPage(page + std::to_string(i), folder.Path(), "report");
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(test::ReadFileBytes(path), page + std::to_string(i));
        EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        written.insert(path);
    }
    EXPECT_EQ(written.size(), 3u) << "a report overwrote another of the same second";
}

} // namespace
} // namespace kc::run::testing
