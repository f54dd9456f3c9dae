// The push command as a process: the addresses the run database holds as not yet taken by an engine go to it
// once, --since sends them again, --engines chooses, --sitemap rebuilds through the back end, bad input is one
// line and status 2.
#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "records/days.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/fake_push_services.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using kc::text::FromUtf8;

// Each test starts from a home folder whose settings name one enabled site on the sandbox shop and
// switch on the sitemap, Baidu and IndexNow pushes, and whose run database holds one finished run.
class PushCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake engines must be up before anything is written, since every push here is judged
        // by what they took.
        ASSERT_TRUE(m_fake.IsRunning());
        ASSERT_TRUE(m_shop.Start());
        // The shop serves the IndexNow key file with the same text as the configured key; the
        // second test swaps its content to make IndexNow fail.
        m_shop.SetFrontFile("/key-12345678.txt", "key-12345678");
        kc::sites::SiteConfig site;
        site.enabled = true;
        // The domain carries the sandbox's port, so the site, the journal's attempts and the
        // addresses built below all point at this shop.
        site.domain = "127.0.0.1:" + std::to_string(m_shop.Port());
        site.adminDir = "admin";
        site.user = "admin";
        site.password = "admin123";
        kc::sites::SiteList list;
        list.Append(site);
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        store.SelectSection(FromUtf8("外调接口"));
        store.WriteBool(FromUtf8("选择框更新站点地图"), true);
        store.WriteBool(FromUtf8("选择框百度推送"), true);
        store.WriteText(FromUtf8("编辑框百度推送Token"), "bt");
        store.WriteBool(FromUtf8("选择框IndexNow推送"), true);
        store.WriteText(FromUtf8("编辑框IndexNowKey"), "key-12345678");
        ASSERT_TRUE(store.Save());

        // Three articles a run published, one that failed.
        kc::records::RunDatabase database;
        ASSERT_TRUE(database.Open(kc::records::RunDatabasePath(m_home.Path()))) << database.Message();
        kc::records::Journal journal(database);
        const int64_t now = kc::records::NowMs();
        const int64_t run = journal.StartRun(kc::records::StartedBy::kCommand, now);
        // Attempts 1 to 3 end published with addresses article.php?id=1 to id=3; attempt 4 ends
        // refused with no address, so each engine is expected to get 3 addresses, not 4.
        for (int i = 1; i <= 4; ++i) {
            kc::records::AttemptStart attempt;
            attempt.domain = site.domain;
            attempt.user = "admin";
            attempt.title = "t" + std::to_string(i);
            const int64_t id = journal.BeginAttempt(run, attempt, now);
            kc::records::AttemptEnd end;
            end.outcome = i < 4 ? kc::records::Outcome::kPublished : kc::records::Outcome::kRefused;
            if (i < 4)
                end.address = "http://" + site.domain + "/article.php?id=" + std::to_string(i);
            journal.Finish(id, end, now);
        }
        // The run's totals, 3 published and 1 refused, match the attempts just written.
        journal.EndRun(run, kc::records::RunEnd::kCompleted, 3, 1, now);
    }

    // Prepends 'push --home <home>' to the given arguments, so Courier({"--sitemap"}) runs 'push
    // --home <home> --sitemap' as a child process.
    kc::test::Courier Courier(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"push", "--home", m_home.Path().string()});
        return kc::test::Courier(args);
    }

    // Declared first, so the fake is constructed before the shop and the home folder and destroyed
    // after them.
    kc::test::FakePushServices m_fake;
    kc::ecshop::SandboxShop m_shop;
    kc::test::TempDir m_home;
};

TEST_F(PushCommand, PushesWhatEachEngineHasNotTakenOnceAndAgainSinceADate)
{
    // The first push offers all three published addresses to each engine; the refused attempt adds
    // none.
    auto first = Courier({});
    EXPECT_EQ(first.Wait(), 0) << first.err << first.out;
    EXPECT_NE(first.out.find("百度：已推送 3 个，未被接受 0 个"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("IndexNow：已推送 3 个，未被接受 0 个"), std::string::npos) << first.out;
    EXPECT_EQ(m_fake.BaiduTaken().size(), 3u);
    EXPECT_EQ(m_fake.IndexNowTaken().size(), 3u);

    // A second push finds nothing new for Baidu, and its taken count stays at 3.
    auto again = Courier({});
    EXPECT_EQ(again.Wait(), 0) << again.err;
    EXPECT_NE(again.out.find("百度：没有要推送的地址"), std::string::npos) << again.out;
    EXPECT_EQ(m_fake.BaiduTaken().size(), 3u);

    // Today's date in local time as YYYY-MM-DD, ten characters plus the terminator in a 16-byte
    // buffer; every attempt was recorded today, so --since today covers all three.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    auto since = Courier({"--since", today, "--engines", "baidu"});
    EXPECT_EQ(since.Wait(), 0) << since.err;
    // --since sends the three again to Baidu although it already took them: 3 + 3 = 6.
    EXPECT_EQ(m_fake.BaiduTaken().size(), 6u);
    EXPECT_EQ(m_fake.IndexNowTaken().size(), 3u) << "--engines baidu pushed to IndexNow";
}

// Each engine keeps its own account of what it took: Baidu taking everything while IndexNow could not be told
// (its key file was wrong) leaves every address waiting for IndexNow, and the next push offers them to it alone.
TEST_F(PushCommand, EachEngineIsOfferedWhatItHasNotTaken)
{
    // A key file whose text differs from the configured key makes the IndexNow push fail while
    // Baidu still takes its three, and the whole command exits 1.
    m_shop.SetFrontFile("/key-12345678.txt", "some-other-key");
    auto first = Courier({});
    EXPECT_EQ(first.Wait(), 1) << first.err << first.out;
    EXPECT_NE(first.out.find("百度：已推送 3 个，未被接受 0 个"), std::string::npos) << first.out;
    EXPECT_TRUE(m_fake.IndexNowTaken().empty());

    // With the key file restored, the next push offers IndexNow all three and Baidu nothing.
    m_shop.SetFrontFile("/key-12345678.txt", "key-12345678");
    auto second = Courier({});
    EXPECT_EQ(second.Wait(), 0) << second.err << second.out;
    EXPECT_NE(second.out.find("百度：没有要推送的地址"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("IndexNow：已推送 3 个，未被接受 0 个"), std::string::npos) << second.out;
    EXPECT_EQ(m_fake.BaiduTaken().size(), 3u);
    EXPECT_EQ(m_fake.IndexNowTaken().size(), 3u);
}

TEST_F(PushCommand, SitemapRebuildsThroughTheBackEnd)
{
    // --engines indexnow keeps Baidu out, so Baidu's empty list below shows the engine choice held
    // while the sitemap was rebuilt.
    auto courier = Courier({"--sitemap", "--engines", "indexnow"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_NE(courier.out.find("站点地图：已重建 " + m_shop.ShopUrl() + "/sitemaps.xml"), std::string::npos)
        << courier.out;
    // Exactly one rebuild request reached the shop's back end.
    EXPECT_EQ(m_shop.SitemapRebuilds(), 1);
    EXPECT_TRUE(m_fake.BaiduTaken().empty());
}

TEST_F(PushCommand, BadInputIsOneLineAndStatusTwo)
{
    // An unknown engine, an unparsable date, a site number beyond the single configured site, and
    // an unknown option.
    for (const std::vector<std::string>& args :
        {std::vector<std::string>{"--engines", "google"}, std::vector<std::string>{"--since", "yesterday"},
            std::vector<std::string>{"--site", "9"}, std::vector<std::string>{"--bogus"}}) {
        auto courier = Courier(args);
        EXPECT_EQ(courier.Wait(), 2) << args.front();
        EXPECT_NE(courier.err.find("kestrune-courier push: "), std::string::npos) << courier.err;
        // Each refusal happens before anything is pushed.
        EXPECT_TRUE(m_fake.BaiduTaken().empty());
    }
}

} // namespace
