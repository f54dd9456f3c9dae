// The history command as a process: the last runs and the sites in trouble as text and as one JSON document,
// the dashboard page, an empty history without a run database, and one line for bad input.
#include "records/days.h"
#include "records/history.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/json_doc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using kc::records::Login;

// Each test gets a fresh temporary home seeded by SetUp; the Courier helper below runs the command
// against that home.
class HistoryCommand : public ::testing::Test {
protected:
    // Three runs: a.example publishes, b.example fails its login each time.
    void SetUp() override
    {
        kc::records::RunDatabase database;
        // The run database lives at RunDatabasePath of the temporary home; on failure the
        // assertion prints the database's own message.
        ASSERT_TRUE(database.Open(kc::records::RunDatabasePath(m_home.Path()))) << database.Message();
        kc::records::Journal journal(database);
        kc::records::History history(database);
        const int64_t now = kc::records::NowMs();
        // r counts 2, 1, 0, so runs are written oldest first: the first is two days before now,
        // the last at now.
        for (int r = 2; r >= 0; --r) {
            // 86'400'000 ms is one day, so for r = 2 the run is stamped at now minus 172,800,000
            // ms.
            const int64_t at = now - r * 86'400'000LL;
            const int64_t run = journal.StartRun(kc::records::StartedBy::kCommand, at);
            history.SiteStarted(run, "a.example", "admin", at);
            history.SiteLogin(run, "a.example", "admin", Login::kLoggedIn, {}, at);
            kc::records::AttemptStart attempt;
            attempt.domain = "a.example";
            attempt.user = "admin";
            // The titles are "t2", "t1" and "t0", one per run.
            attempt.title = "t" + std::to_string(r);
            const int64_t id = journal.BeginAttempt(run, attempt, at);
            // Every attempt ends published, so a.example has three published articles over the
            // three runs, the count the --site test expects.
            journal.Finish(id, {kc::records::Outcome::kPublished, "http://a.example/article.php?id=1", {}, {}, {}}, at);
            history.SiteEnded(run, "a.example", "admin", 1, 0, 120, at);
            history.SiteStarted(run, "b.example", "admin", at);
            // b.example's login fails in all three runs, which is what puts it in trouble under
            // the "last three runs" rule.
            history.SiteLogin(run, "b.example", "admin", Login::kFailed, "wrong password", at);
            history.SiteEnded(run, "b.example", "admin", 0, 0, -1, at);
            // The run ends 1000 ms after it starts and counts the one article a.example published.
            journal.EndRun(run, kc::records::RunEnd::kCompleted, 1, 0, at + 1000);
        }
    }

    // The arguments are taken by value, so the caller's list is left untouched; the subcommand and
    // home go in front, so the caller's options follow them.
    kc::test::Courier Courier(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"history", "--home", m_home.Path().string()});
        return kc::test::Courier(args);
    }

    kc::test::TempDir m_home;
};

TEST_F(HistoryCommand, TextNamesTheRunsAndTheSiteInTrouble)
{
    auto courier = Courier({});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_NE(courier.out.find("最近的更新："), std::string::npos) << courier.out;
    // This is the summary line of one run: started by a command, completed, two sites, one
    // published, none failed, as SetUp wrote each run.
    EXPECT_NE(courier.out.find("命令  完成  站点 2  发布 1  失败 0"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find("b.example(admin)：最近三次更新都登录失败"), std::string::npos) << courier.out;
    // a.example logged in and published every time, so it gets no trouble line.
    EXPECT_EQ(courier.out.find("a.example(admin)："), std::string::npos) << courier.out;
    // One language for people: no English heading or word of state among the Chinese.
    for (const char* english : {"Last runs", "Sites in trouble", "published", "completed", "(none)"})
        EXPECT_EQ(courier.out.find(english), std::string::npos) << english << "\n" << courier.out;
}

TEST_F(HistoryCommand, JsonIsOneDocumentWithTheSitesInTrouble)
{
    // --runs 2 keeps two of the three runs; GetText paths index arrays from 1.
    auto courier = Courier({"--json", "--runs", "2"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    kc::text::JsonDoc json;
    ASSERT_TRUE(json.Parse(courier.out)) << courier.out;
    EXPECT_EQ(json.Count("runs"), 2);
    EXPECT_EQ(json.GetText("runs.[1].published"), "1");
    EXPECT_EQ(json.GetText("runs.[1].started_by"), "command");
    // The sites list is not cut by --runs: both seeded sites appear.
    EXPECT_EQ(json.Count("sites"), 2);
    ASSERT_EQ(json.Count("in_trouble"), 1);
    EXPECT_EQ(json.GetText("in_trouble.[1].site"), "b.example");
    EXPECT_EQ(json.GetText("in_trouble.[1].rules.[1]"), "login_failed_last_3_runs");

    // The same JsonDoc is parsed again for the second document.
    auto one = Courier({"--json", "--site", "a.example"});
    EXPECT_EQ(one.Wait(), 0) << one.err;
    ASSERT_TRUE(json.Parse(one.out)) << one.out;
    EXPECT_EQ(json.Count("sites"), 1);
    EXPECT_EQ(json.GetText("sites.[1].published"), "3");
    // There is one article per run, so --site a.example lists three.
    EXPECT_EQ(json.Count("articles"), 3);
    EXPECT_EQ(json.GetText("articles.[1].outcome"), "published");
}

TEST_F(HistoryCommand, ReportWritesTheDashboard)
{
    auto courier = Courier({"--report"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    const std::string caption = "运行历史页：";
    // The caption is followed on the same line by the path of the page just written.
    const size_t at = courier.out.find(caption);
    ASSERT_NE(at, std::string::npos) << courier.out;
    std::string path = courier.out.substr(at + caption.size());
    // Only trailing CR and LF are trimmed, so the rest of the output after the caption must be the
    // path alone.
    path.erase(path.find_last_not_of("\r\n") + 1);
    const std::string page = kc::test::ReadFileBytes(path);
    EXPECT_NE(page.find("<svg"), std::string::npos);
    EXPECT_NE(page.find("最近三次更新都登录失败"), std::string::npos);
    // The page draws its chart as SVG and carries no script.
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// There is no fixture here, so the home starts empty with no run database.
TEST(HistoryCommandInput, BadInputAndAMissingDatabase)
{
    kc::test::TempDir home;
    {
        // With no database, --json still gives one empty document and exits 0, warns on standard
        // error, and creates no database file.
        kc::test::Courier empty({"history", "--home", home.Path().string(), "--json"});
        EXPECT_EQ(empty.Wait(), 0);
        EXPECT_NE(empty.err.find("no run database"), std::string::npos) << empty.err;
        kc::text::JsonDoc json;
        EXPECT_TRUE(json.Parse(empty.out)) << empty.out;
        EXPECT_EQ(json.Count("runs"), 0);
        EXPECT_FALSE(std::filesystem::exists(kc::records::RunDatabasePath(home.Path())));
    }
    // 5000 bytes of 'x' at the database path make the file unreadable as a database; option errors
    // still exit 2, and only the plain call reaches the file and exits 1 as damaged.
    kc::test::WriteFileBytes(kc::records::RunDatabasePath(home.Path()), std::string(5000, 'x'));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--days", "0"}, 2, "--days: '0' is out of range 1 to 3660"},
        {{"--since", "2026-13-01"}, 2, "--since: '2026-13-01' is not a date"},
        {{"--open"}, 2, "--open goes with --report"},
        {{"--bogus"}, 2, "unknown option"},
        {{}, 1, "is damaged"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"history", "--home", home.Path().string()};
        // Each case's arguments follow the same subcommand and home prefix.
        args.insert(args.end(), c.args.begin(), c.args.end());
        kc::test::Courier courier(args);
        // On a mismatch the expected message is printed to show which case failed.
        EXPECT_EQ(courier.Wait(), c.status) << c.says;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
    }
}

} // namespace
