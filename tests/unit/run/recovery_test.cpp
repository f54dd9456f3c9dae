// Attempts an interrupted run left open are settled by the next run before anything is published: found in
// the shop is finished as a success, not found is freed once its request can no longer arrive, a shop that
// cannot be asked keeps them held back from every site.
#include "records/days.h"
#include "run/run_journal.h"

#include "run_harness.h"

#include "text/literal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace kc::run::testing {
namespace {

using backend::ArticlePresence;

TEST(DecideRecovery, FromTheShopsListAndTheRequestsAge)
{
    const int64_t sent = 1'000'000;
    const int64_t timeout = 90'000;
    const int64_t over = sent + timeout + kSettleMarginMs; // the request can no longer complete from here on
    const struct {
        ArticlePresence presence;
        int64_t now;
        RecoveryStep step;
    } cases[] = {
        {ArticlePresence::kPresent, sent + 10, RecoveryStep::kPublished},
        {ArticlePresence::kPresent, over + 1, RecoveryStep::kPublished},
        {ArticlePresence::kAbsent, over, RecoveryStep::kRelease},
        {ArticlePresence::kAbsent, over - 1, RecoveryStep::kLookAgainLater},
        {ArticlePresence::kAbsent, sent, RecoveryStep::kLookAgainLater},
        {ArticlePresence::kUnknown, sent + 10, RecoveryStep::kKeepOpen},
        {ArticlePresence::kUnknown, over + 100'000, RecoveryStep::kKeepOpen},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideRecovery(c.presence, c.now, sent, timeout), c.step)
            << static_cast<int>(c.presence) << " at " << c.now - sent;
}

// A journal left as a run killed long ago leaves it: one earlier run with the attempts given.
class Recovery : public ::testing::Test {
protected:
    int64_t Earlier()
    {
        if (m_earlier == 0)
            m_earlier = h.EnableJournal().StartRun(records::StartedBy::kCommand, records::NowMs() - 600'000);
        return m_earlier;
    }

    int64_t LeaveOpen(const sites::SiteConfig& site, const std::string& title, const std::string& file,
        const std::string& customTitle = {}, const std::string& titleFile = {}, int64_t age = 300'000)
    {
        records::AttemptStart attempt;
        attempt.domain = site.domain;
        attempt.user = site.user;
        attempt.title = title;
        attempt.sourcePath = file;
        attempt.deleteAfter = site.deleteAfter;
        attempt.customTitle = customTitle;
        attempt.titleFile = titleFile;
        attempt.deleteCustomTitle = !customTitle.empty();
        attempt.timeoutMs = 1000;
        return h.EnableJournal().BeginAttempt(Earlier(), attempt, records::NowMs() - age);
    }

    std::string Path(const std::string& folder, const std::string& name) const
    {
        return text::InternalPath(h.Dir() / folder / (name + ".txt"));
    }

    std::vector<int64_t> OpenIds()
    {
        std::vector<int64_t> ids;
        for (const records::OpenAttempt& attempt : h.journal->OpenAttempts())
            ids.push_back(attempt.id);
        return ids;
    }

    RunHarness h;
    int64_t m_earlier = 0;
};

TEST_F(Recovery, FoundIsFinishedNotFoundIsFreedAndADownShopKeepsItsFilesBack)
{
    const std::string folder = h.WriteArticles("shared", 4, "t");
    ecshop::SandboxShop& shop = h.AddShop();
    ecshop::SandboxOptions second;
    second.host = "127.0.0.2";
    ecshop::SandboxShop& other = h.AddShop(second);
    h.AddSite(shop, folder).deleteAfter = true;
    h.AddSite(other, folder).deleteAfter = true;
    h.sites.sites[1].domain = "127.0.0.2:" + std::to_string(other.Port());
    second.port = other.Port();
    other.Stop(); // the second site's shop is down: its login fails

    // t01 reached the shop (under the title the shop shows), t02 never did, t03 went to the shop that is down.
    LeaveOpen(h.sites.sites[0], U("隐私保护"), Path("shared", "t01"));
    LeaveOpen(h.sites.sites[0], "t02", Path("shared", "t02"));
    const int64_t kept = LeaveOpen(h.sites.sites[1], "t03", Path("shared", "t03"));
    h.Run();

    // Found: the file is deleted, the address recorded, the recovery logged, none of it counted as this run's.
    EXPECT_FALSE(std::filesystem::exists(text::NativePath(Path("shared", "t01"))));
    int privacyId = 0;
    for (const auto& article : shop.Articles())
        privacyId = article.title == U("隐私保护") ? article.id : privacyId;
    const std::string address = "http://" + h.sites.sites[0].domain + "/article.php?id=" + std::to_string(privacyId);
    EXPECT_EQ(h.CountOf(1, U("找回上次中断时已发布的文章：隐私保护 ") + address), 1);
    std::string addresses;
    for (const auto& entry : std::filesystem::directory_iterator(h.Dir() / "文章地址"))
        addresses += test::ReadFileBytes(entry.path());
    EXPECT_NE(addresses.find(address + "\r\n"), std::string::npos) << addresses;
    EXPECT_EQ(h.CountOf(1, U("上次中断的更新：找回已发布的文章 1 篇，可以再次发布 1 篇，仍未确认 0 篇")), 1);

    // Freed: published again in this run. Held back for the shop that is down: no site takes it.
    std::vector<std::string> received = h.Received(0);
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, std::vector<std::string>({"t02", "t04"}));
    EXPECT_TRUE(std::filesystem::exists(text::NativePath(Path("shared", "t03"))));
    EXPECT_EQ(h.host.ended.at(0).publishedTotal, 2);
    EXPECT_EQ(OpenIds(), std::vector<int64_t>{kept});

    // The next run, with the shop back, settles the last one: not there, so it is published now.
    ecshop::SandboxShop back(second);
    ASSERT_TRUE(back.Start());
    h.Run();
    EXPECT_TRUE(OpenIds().empty());
    EXPECT_FALSE(std::filesystem::exists(text::NativePath(Path("shared", "t03"))));
    EXPECT_EQ(h.Received(0).size() + back.Articles().size() - 3, 3u);
}

TEST_F(Recovery, CustomTitlesUsedUpOrFreedInTheirFileAndTheSitesOwnList)
{
    const std::string folder = h.WriteArticles("articles", 2, "a");
    const std::filesystem::path titleFile = h.Dir() / "titles.txt";
    ASSERT_TRUE(test::WriteFileBytes(titleFile, "T1\r\nT2\r\nT3\r\n"));
    ecshop::SandboxShop& shop = h.AddShop();
    sites::SiteConfig& fromFile = h.AddSite(shop, folder);
    fromFile.customTitles = fromFile.customTitlesDelete = fromFile.customTitlesInOrder = true;
    fromFile.customTitlesSource = text::InternalPath(titleFile);
    fromFile.articleQuota = 1;
    ecshop::SandboxOptions second;
    second.host = "127.0.0.2";
    sites::SiteConfig& own = h.AddSite(h.AddShop(second), folder);
    own.domain = "127.0.0.2:" + std::to_string(h.shops[1]->Port());
    own.customTitles = own.customTitlesDelete = own.customTitlesInOrder = true;
    own.customTitlesSource = "O1\r\nO2";
    own.articleQuota = 1;
    const std::string file = text::InternalPath(titleFile);

    // T1 was published under a title the shop shows; T3 never arrived; "gone" went to another site's shop
    // already (it is no longer in the list) and was published there; O1 of the site's own list arrived.
    LeaveOpen(h.sites.sites[0], U("隐私保护"), Path("articles", "a01"), "T1", file);
    LeaveOpen(h.sites.sites[0], "T3", Path("articles", "a02"), "T3", file);
    LeaveOpen(h.sites.sites[0], U("免责条款"), Path("articles", "a02"), "gone", file);
    LeaveOpen(h.sites.sites[1], U("联系我们"), Path("articles", "a01"), "O1");
    h.Run();

    // T1 is out of the file at once; T3 was free again and the site, in order, took T2 first.
    EXPECT_EQ(test::ReadFileBytes(titleFile), "T3\r\n"); // as the file was written: a break after each line
    EXPECT_EQ(h.Received(0), std::vector<std::string>({"T2"}));
    EXPECT_EQ(h.Received(1), std::vector<std::string>({"O2"}));
    EXPECT_EQ(h.host.writtenBack[2], "");
    h.store.SelectSection(sites::SiteSection(2));
    EXPECT_EQ(h.store.ReadText(U("指定标题数据")), "");
    EXPECT_TRUE(OpenIds().empty());
}

TEST_F(Recovery, AYoungAttemptIsLookedUpAgainOnceItsRequestCanNoLongerArrive)
{
    const std::string folder = h.WriteArticles("articles", 1, "y");
    sites::SiteConfig& site = h.AddSite(h.AddShop(), folder);
    site.deleteAfter = true;
    LeaveOpen(site, "y01", Path("articles", "y01"), {}, {}, 0);
    const auto started = std::chrono::steady_clock::now();
    h.Run();
    // Its request may have been a second (its time-out) and the margin from arriving: the run waited.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000 + kSettleMarginMs - 100));
    EXPECT_EQ(h.CountStartingWith(1, U("上次中断时正在发布的文章还没有出现在网站上，等网站处理完再查（")), 1);
    EXPECT_EQ(h.Received(0), std::vector<std::string>({"y01"}));
    EXPECT_TRUE(OpenIds().empty());
}

TEST_F(Recovery, ADryRunsShopsAreNewSoAnInterruptedDryRunHoldsNothingBack)
{
    const std::string folder = h.WriteArticles("articles", 1, "d");
    sites::SiteConfig& site = h.AddSite(h.AddShop(), folder);
    site.deleteAfter = true;
    LeaveOpen(site, "d01", Path("articles", "d01"), {}, {}, 0);
    h.run->SetDryRun(true);
    const auto started = std::chrono::steady_clock::now();
    h.Run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000 + kSettleMarginMs));
    EXPECT_EQ(h.Received(0), std::vector<std::string>({"d01"}));
    EXPECT_TRUE(OpenIds().empty());
}

TEST_F(Recovery, AJournalThatCannotBeWrittenStopsTheRunBeforeItSubmits)
{
    const std::string folder = h.WriteArticles("articles", 3, "j");
    h.AddSite(h.AddShop(), folder);
    h.sites.sites[0].deleteAfter = true;
    h.EnableJournal();
    // The table of attempts on their way gone: every attempt row fails to be written.
    ASSERT_TRUE(h.database.Db().Exec("DROP TABLE inflight"));
    h.Run();
    EXPECT_TRUE(h.Received(0).empty());
    EXPECT_EQ(h.CountStartingWith(1, U("运行记录写不进去（")), 1);
    EXPECT_TRUE(h.host.ended.at(0).stopped);
    for (const char* name : {"j01", "j02", "j03"})
        EXPECT_TRUE(std::filesystem::exists(text::NativePath(Path("articles", name)))) << name;
}

// A power cut may take back the deletions and address lines of a run whose outcomes were already on the disk:
// the next run deletes again a published file that is back unchanged (never a new article put there under the
// same name) and writes the missing address again, before any site starts.
TEST_F(Recovery, ARunCutOffHasItsPublishedFilesDeletedAgainOnlyWhenUnchangedAndItsAddressesWritten)
{
    const std::string folder = h.WriteArticles("articles", 3, "p");
    h.AddSite(h.AddShop(), folder).deleteAfter = true;
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const char* name : {"p01", "p02"}) {
        const std::filesystem::path path = text::NativePath(Path("articles", name));
        files[name] = {test::ReadFileBytes(path), std::filesystem::last_write_time(path)};
    }
    h.EnableJournal();
    h.Run();
    ASSERT_EQ(h.Received(0).size(), 3u);

    // What the cut left: the run never ended, p01 is back as it was, p02 is a new article of the same name, and the
    // address file lost most of its last line.
    ASSERT_TRUE(h.database.Db().Exec("UPDATE runs SET ended_at = NULL, files_settled = 0"));
    const std::filesystem::path p01 = text::NativePath(Path("articles", "p01"));
    const std::filesystem::path p02 = text::NativePath(Path("articles", "p02"));
    ASSERT_TRUE(test::WriteFileBytes(p01, files["p01"].first));
    std::filesystem::last_write_time(p01, files["p01"].second);
    ASSERT_TRUE(test::WriteFileBytes(p02, "Another article under the old name.\r\n"));
    const std::filesystem::path addressFile = std::filesystem::directory_iterator(h.Dir() / "文章地址")->path();
    const std::string addresses = test::ReadFileBytes(addressFile);
    const size_t lastLine = addresses.rfind("http");
    const std::string cutShort = addresses.substr(0, lastLine + 10);
    ASSERT_TRUE(test::WriteFileBytes(addressFile, cutShort));

    h.sites.sites[0].enabled = false;
    h.Run();
    EXPECT_FALSE(std::filesystem::exists(p01));
    EXPECT_EQ(test::ReadFileBytes(p02), "Another article under the old name.\r\n");
    EXPECT_EQ(test::ReadFileBytes(addressFile), cutShort + "\r\n" + addresses.substr(lastLine));
    EXPECT_EQ(h.CountOf(0, U("上次中断的更新发布过的文章：再次删除文件 1 个，补写文章地址 1 条")), 1);
    EXPECT_TRUE(h.journal->RunFilesToSettle(0).empty());
}

} // namespace
} // namespace kc::run::testing
