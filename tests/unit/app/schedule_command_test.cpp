// The schedule command as a process with a pretended clock: it lists the points, starts a run at a point
// against a sandbox shop, keeps going, and ends on SIGTERM.
#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "schedule/time_point_file.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

using kc::test::Courier;

// Each test gets a running sandbox shop, a home folder with one site publishing from three article
// files, and a schedule file of four points.
class ScheduleCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_shop.Start());
        // Counted after Start, so the run test can check that exactly one article was added to
        // what the sandbox already holds.
        m_seeded = m_shop.Articles().size();
        const auto folder = m_home.Path() / "articles";
        std::filesystem::create_directories(folder);
        // Three files, 'title 1.txt' to 'title 3.txt', each holding 'body' and a CR LF.
        for (int a = 1; a <= 3; ++a)
            kc::test::WriteFileBytes(folder / ("title " + std::to_string(a) + ".txt"), "body\r\n");
        kc::sites::SiteConfig site;
        site.enabled = true;
        site.domain = "127.0.0.1:" + std::to_string(m_shop.Port());
        site.adminDir = m_shop.Options().adminDir;
        site.user = m_shop.Options().user;
        site.password = m_shop.Options().password;
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        // One article per run, so a single run adds one article to the shop.
        site.articleQuota = 1;
        site.goodsMode = 1;
        // The first category of the ordinary type becomes the site's only category id; if none is
        // ordinary, categoryIds stays as SiteConfig leaves it.
        for (const auto& category : m_shop.Categories()) {
            if (category.type == kc::ecshop::kCategoryOrdinary) {
                site.categoryIds = std::to_string(category.id);
                break;
            }
        }
        kc::sites::SiteList list;
        list.Append(site);
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
        // Four points, each line ending in CR LF: 08:05:01 ticked, 09:00:00 not ticked, 25:00:00
        // which is no time of day, and a date and time already past; the list test shows how each
        // is reported.
        const std::string points = "08:05:01||0||" + std::string(KC_TEXT("真")) + "\r\n09:00:00||0||" + KC_TEXT("假")
            + "\r\n25:00:00\r\n2020-01-01 00:00:00\r\n";
        kc::test::WriteFileBytes(m_home.Path() / kc::text::NativePath(KC_TEXT("时间点.计划任务")), points);
    }

    kc::ecshop::SandboxShop m_shop;
    size_t m_seeded = 0;
    kc::test::TempDir m_home;
};

TEST_F(ScheduleCommand, ListsThePointsAndWhenTheyComeNext)
{
    // The pretended now is two seconds before 08:05:01, so the ticked point comes next on the same
    // day.
    Courier courier({"schedule", "--home", m_home.Path().string(), "--list", "--clock", "2026-12-13 08:04:59"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_EQ(courier.out,
        "08:05:01  下次 2026-12-13 08:05:01\n09:00:00  未勾选\n25:00:00  不会到来：不是时间\n"
        "2020-01-01 00:00:00  已过去\n");
}

TEST_F(ScheduleCommand, StartsARunAtThePointAndEndsOnSigterm)
{
    Courier courier({"schedule", "--home", m_home.Path().string(), "--clock", "2026-12-13 08:04:59"});
    // Waits until the output reports a finished run, giving the point time to fire and the run
    // time to publish.
    ASSERT_TRUE(courier.ReadUntil([](const std::string& out) {
        return out.find("本次更新结束（退出状态 ") != std::string::npos;
    })) << courier.out
        << courier.err;
    EXPECT_NE(courier.out.find("时间点 08:05:01：更新已开始"), std::string::npos) << courier.out;
    // One more article, from the quota of one set in SetUp.
    EXPECT_EQ(m_shop.Articles().size(), m_seeded + 1);
    courier.Signal(SIGTERM);
    // SIGTERM ends the schedule with status 0 and its closing line.
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_NE(courier.out.find("计划任务结束"), std::string::npos) << courier.out;
}

TEST_F(ScheduleCommand, ItsRunEndsWhenTheScheduleIsKilled)
{
    // A slow run: a minute between articles.
    kc::config::ConfigStore store;
    store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
    // Overwrites site 1's count and both intervals, so a run publishes three articles sixty
    // seconds apart and is still going when the schedule is killed.
    store.SelectSection(kc::sites::SiteSection(1));
    store.WriteNumber(KC_TEXT("更新数量"), 3);
    store.WriteNumber(KC_TEXT("更新间隔1"), 60);
    store.WriteNumber(KC_TEXT("更新间隔2"), 60);
    ASSERT_TRUE(store.Save());
    Courier courier({"schedule", "--home", m_home.Path().string(), "--clock", "2026-12-13 08:04:59"});
    ASSERT_TRUE(courier.ReadUntil([](const std::string& out) {
        return out.find("更新已开始（进程 ") != std::string::npos;
    })) << courier.out
        << courier.err;
    // The run's process id follows the （进程 marker in the started line; atoi reads its digits and
    // stops at the first non-digit.
    const pid_t run = std::atoi(courier.out.c_str() + courier.out.find("（进程 ") + std::string("（进程 ").size());
    ASSERT_GT(run, 0);
    const std::string status = "/proc/" + std::to_string(run) + "/status";
    ASSERT_TRUE(std::filesystem::exists(status));
    // SIGKILL gives the schedule no chance to stop its run, so this checks that the run ends
    // without that help.
    courier.Signal(SIGKILL);
    courier.Wait();
    // Gone (or a zombie waiting for its new parent to collect it), not publishing on by itself.
    bool ended = false;
    // Polls up to 200 times with 50 ms pauses, about ten seconds; an empty read means the process
    // is gone, 'State:\tZ' that it has exited but is not yet collected.
    for (int i = 0; i < 200 && !ended; ++i) {
        const std::string text = kc::test::ReadFileBytes(status);
        ended = text.empty() || text.find("State:\tZ") != std::string::npos;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the scheduled run outlived the schedule";
}

TEST_F(ScheduleCommand, UnusableInput)
{
    // A clock without a date, an unknown option, and a home folder that does not exist.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"schedule", "--clock", "8:00"},
             {"schedule", "--bogus"}, {"schedule", "--home", (m_home.Path() / "missing").string()}}) {
        Courier courier(args);
        EXPECT_EQ(courier.Wait(), 2) << args.back();
        EXPECT_NE(courier.err.find("kestrune-courier schedule: "), std::string::npos) << courier.err;
    }
}

} // namespace
