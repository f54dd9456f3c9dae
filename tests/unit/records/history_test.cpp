// The history: the rows the runs write come back as each site's totals, trend and logins; the retention keeps
// the daily totals; an older layout is brought forward; the trouble rules judge a site's history.
#include "records/days.h"
#include "records/history.h"
#include "records/history_queries.h"
#include "records/journal.h"
#include "records/run_database.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kc::records {
namespace {

// Milliseconds in a day, 86,400 seconds times 1,000, used to place runs on earlier days.
constexpr int64_t kDay = 86'400'000;

class HistoryTest : public ::testing::Test {
protected:
    // Each test opens a fresh run database in its own temporary folder.
    void SetUp() override { ASSERT_TRUE(database.Open(RunDatabasePath(dir.Path()))) << database.Message(); }

    // One run at ms of the sites given: each logs in (or not) and publishes and fails what it is told.
    void Run(int64_t ms, const std::vector<std::tuple<std::string, Login, int, int>>& sites)
    {
        // Each tuple is domain, login result, published count and refused count; attempt i is
        // published when i < ok, else refused, and the run's totals are the sums over all sites.
        const int64_t run = journal.StartRun(StartedBy::kSchedule, ms, 1, "options");
        ASSERT_GE(run, 1);
        int64_t published = 0;
        int64_t failed = 0;
        for (const auto& [domain, login, ok, bad] : sites) {
            ASSERT_TRUE(history.SiteStarted(run, domain, "admin", ms));
            ASSERT_TRUE(
                history.SiteLogin(run, domain, "admin", login, login == Login::kFailed ? "wrong password" : "", ms));
            for (int i = 0; i < ok + bad; ++i) {
                AttemptStart attempt;
                attempt.domain = domain;
                attempt.user = "admin";
                attempt.title = "t" + std::to_string(i);
                attempt.sourcePath = "/a/" + std::to_string(i);
                const int64_t id = journal.BeginAttempt(run, attempt, ms + i);
                ASSERT_GE(id, 1);
                AttemptEnd end;
                end.outcome = i < ok ? Outcome::kPublished : Outcome::kRefused;
                end.address = i < ok ? "http://" + domain + "/article.php?id=" + std::to_string(i) : "";
                // Each refused reason names its own title, but all of them share one reason group,
                // which is what ReasonDays counts them under.
                end.reason = i < ok ? "" : "文章 t" + std::to_string(i) + " 已经存在";
                end.reasonGroup = i < ok ? "" : "文章 ... 已经存在";
                ASSERT_TRUE(journal.Finish(id, end, ms + i + 1));
            }
            // The 250 here is the answer time that SiteSummary later reports as answerMs.
            ASSERT_TRUE(history.SiteEnded(run, domain, "admin", ok, bad, 250, ms + 100));
            published += ok;
            failed += bad;
        }
        ASSERT_TRUE(journal.EndRun(run, RunEnd::kCompleted, published, failed, ms + 200));
    }

    // Members are built in declaration order, so the folder and the database exist before journal
    // and history, which are given the database.
    test::TempDir dir;
    RunDatabase database;
    Journal journal{database};
    History history{database};
};

TEST_F(HistoryTest, RunsComeBackAsEachSitesTotalsDaysAndLogins)
{
    // Three runs on three consecutive days: a publishes 3+2+1 = 6 and fails 1+0+2 = 3, while b's
    // login fails each time and it publishes nothing.
    const int64_t now = NowMs();
    Run(now - 2 * kDay, {{"a.example", Login::kLoggedIn, 3, 1}, {"b.example", Login::kFailed, 0, 0}});
    Run(now - kDay, {{"a.example", Login::kLoggedIn, 2, 0}, {"b.example", Login::kFailed, 0, 0}});
    Run(now, {{"a.example", Login::kLoggedIn, 1, 2}, {"b.example", Login::kFailed, 0, 0}});
    const int today = LocalDay(now);

    // Newest first: runs[0] is the run at now, with a's 1 published and 2 refused and both sites
    // counted.
    const std::vector<RunRow> runs = LastRuns(database, 2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].published, 1);
    EXPECT_EQ(runs[0].failed, 2);
    EXPECT_EQ(runs[0].sites, 2);
    EXPECT_EQ(runs[0].startedBy, StartedBy::kSchedule);
    EXPECT_EQ(runs[0].endState, static_cast<int>(RunEnd::kCompleted));

    // The window from today-6 to today covers all three runs, so a has three days and b three
    // failed logins; b's lastPublishedDay stays 0 because nothing was published.
    const std::vector<SiteSummary> sites = SiteSummaries(database, today - 6, today);
    ASSERT_EQ(sites.size(), 2u);
    const SiteSummary& a = sites[0].domain == "a.example" ? sites[0] : sites[1];
    const SiteSummary& b = sites[0].domain == "a.example" ? sites[1] : sites[0];
    EXPECT_EQ(a.total.published, 6);
    EXPECT_EQ(a.total.failed, 3);
    EXPECT_EQ(a.total.runs, 3);
    EXPECT_EQ(a.days.size(), 3u);
    EXPECT_EQ(a.lastPublishedDay, today);
    EXPECT_EQ(a.answerMs, 250);
    EXPECT_EQ(b.total.loginFailures, 3);
    EXPECT_EQ(b.lastLogins, std::vector<Login>(3, Login::kFailed));
    EXPECT_EQ(b.lastPublishedDay, 0);

    // One site by its id gives the same as the whole.
    const std::vector<SiteSummary> one = SiteSummaries(database, today - 6, today, a.siteId);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].total.published, 6);
    EXPECT_EQ(LastRuns(database, 10, 0, a.siteId).size(), 3u);
    // a made 4+2+3 = 9 attempts; asking with 4 as the last argument returns 4 of them.
    EXPECT_EQ(SiteAttempts(database, a.siteId, 0, 4).size(), 4u);
    EXPECT_EQ(FindSites(database, "a.example").size(), 1u);
    // A domain followed by the user in parentheses finds the same site id; a part of a domain such
    // as example matches both sites, and an unknown domain matches none.
    EXPECT_EQ(FindSites(database, "a.example(admin)").front().first, a.siteId);
    EXPECT_EQ(FindSites(database, "example").size(), 2u);
    EXPECT_TRUE(FindSites(database, "c.example").empty());

    // Failures by reason, the login failures among them.
    int64_t exists = 0;
    int64_t logins = 0;
    // Summed over the days, the shared reason group gives a's 3 refusals, and the other reason,
    // written as raw bytes, gives one failure for each of b's failed logins.
    for (const ReasonDay& row : ReasonDays(database, today - 6, today)) {
        exists += row.reason == "文章 ... 已经存在" ? row.failures : 0;
        logins += row.reason == "\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC" ? row.failures : 0;
    }
    EXPECT_EQ(exists, 3);
    EXPECT_EQ(logins, 3);
}

TEST_F(HistoryTest, RetentionDropsOldArticleRowsAndKeepsTheDailyTotalsAndWhatIsUnsettled)
{
    const int64_t now = NowMs();
    // Forty days back: a run with 2 published and 1 refused, and a second run whose single attempt
    // is begun but never finished, as a killed run leaves it.
    Run(now - 40 * kDay, {{"a.example", Login::kLoggedIn, 2, 1}});
    const int64_t old = journal.StartRun(StartedBy::kCommand, now - 40 * kDay);
    AttemptStart open;
    open.domain = "a.example";
    open.user = "admin";
    open.title = "killed";
    ASSERT_GE(journal.BeginAttempt(old, open, now - 40 * kDay), 1);
    Run(now, {{"a.example", Login::kLoggedIn, 1, 0}});
    // With 30 days kept, everything from forty days ago is past the limit, while today's run is
    // within it.
    ASSERT_TRUE(history.SetRetentionDays(30));
    EXPECT_EQ(history.RetentionDays(), 30);

    // 3 matches the old run's two published attempts and one refused attempt, which are no longer
    // listed afterwards; the unfinished attempt is not among them and stays open.
    EXPECT_EQ(history.ApplyRetention(now), 3);
    const int today = LocalDay(now);
    const SiteSummary site = SiteSummaries(database, today - 60, today).front();
    // The daily totals survive the retention: 2 from forty days ago plus 1 from today.
    EXPECT_EQ(site.total.published, 3); // both days' totals
    EXPECT_EQ(SiteAttempts(database, site.siteId, 0, 100).size(), 1u); // today's; the open one is still on its way
    EXPECT_EQ(journal.OpenAttempts().size(), 1u);
    EXPECT_EQ(LastRuns(database, 10, 0, site.siteId).size(), 1u);
}

TEST(RunDatabaseLayout, AFirstLayoutFileIsBroughtForwardWithItsRows)
{
    test::TempDir dir;
    const std::filesystem::path path = RunDatabasePath(dir.Path());
    {
        // A file as the first layout wrote it, with one open attempt.
        sqlite3* db = nullptr;
        // sqlite3_open creates the file, and the script writes the tables and rows of the first
        // layout, marking them with user_version 1.
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const char* sql = R"sql(
CREATE TABLE runs(id INTEGER PRIMARY KEY, started_at INTEGER NOT NULL, ended_at INTEGER, started_by INTEGER NOT NULL,
    pid INTEGER NOT NULL, end_state INTEGER, published INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sites(id INTEGER PRIMARY KEY, domain BLOB NOT NULL, user BLOB NOT NULL, UNIQUE(domain, user));
CREATE TABLE attempts(id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs(id),
    site_id INTEGER NOT NULL REFERENCES sites(id), started_at INTEGER NOT NULL, sent_at INTEGER NOT NULL,
    timeout_ms INTEGER NOT NULL, title BLOB NOT NULL, source_path BLOB NOT NULL, category_id INTEGER NOT NULL,
    custom_title BLOB, title_file BLOB, flags INTEGER NOT NULL, outcome INTEGER, finished_at INTEGER, address BLOB,
    reason BLOB);
CREATE INDEX attempts_unsettled ON attempts(site_id, id) WHERE outcome IS NULL OR outcome = 4;
INSERT INTO runs VALUES(1, 1000, NULL, 2, 42, NULL, 0);
INSERT INTO sites VALUES(1, 'a.example', 'admin');
INSERT INTO attempts VALUES(1, 1, 1, 1000, 1000, 90000, 'title', '/a/1', 4, NULL, NULL, 1, NULL, NULL, NULL, NULL);
PRAGMA user_version=1;)sql";
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    RunDatabase database;
    ASSERT_TRUE(database.Open(path)) << database.Message();
    Journal journal(database);
    const std::vector<OpenAttempt> open = journal.OpenAttempts();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].article.title, "title");
    // The old flags value 1 comes back as deleteAfter.
    EXPECT_TRUE(open[0].article.deleteAfter);
    History history(database);
    // The brought-forward file accepts new site rows, and with no retention setting stored it
    // reports the default.
    EXPECT_TRUE(history.SiteStarted(2, "a.example", "admin", NowMs()));
    EXPECT_EQ(history.RetentionDays(), kDefaultRetentionDays);
}

TEST(TroubleOf, TheThreeRulesOnSyntheticHistories)
{
    // An arbitrary day number; each case places its days relative to it.
    const int today = 20000;
    const auto site
        = [&](std::vector<Login> logins, int firstDay, int lastRunDay, int lastPublished, int published, int failed) {
              SiteSummary s;
              s.lastLogins = std::move(logins);
              s.firstDay = firstDay;
              s.lastRunDay = lastRunDay;
              s.lastPublishedDay = lastPublished;
              s.total.published = published;
              s.total.failed = failed;
              return s;
          };
    const std::vector<Login> ok(3, Login::kLoggedIn);
    const std::vector<Login> failing(3, Login::kFailed);
    // Read off the cases: three last logins that are all failed or incomplete give kLoginFailing,
    // while two are too few; seven or more days without publishing give kNothingPublished, but not
    // for a site first seen three days ago or not run for twenty days; failures above a third of
    // published plus failed give kManyFailures, so 10 of 30 does not and 10 of 29 does, and 2
    // failures with nothing published are too few to tell.
    const struct {
        const char* name;
        SiteSummary site;
        std::vector<TroubleRule> rules;
    } cases[] = {
        {"healthy", site(ok, today - 30, today, today, 30, 1), {}},
        {"three failed logins", site(failing, today - 30, today, today - 3, 10, 0), {TroubleRule::kLoginFailing}},
        {"two failed logins, then one good",
            site({Login::kLoggedIn, Login::kFailed, Login::kFailed}, today - 30, today, today, 10, 0), {}},
        {"only two runs, both failed", site({Login::kFailed, Login::kFailed}, today - 1, today, 0, 0, 0), {}},
        {"settings missing three times", site(std::vector<Login>(3, Login::kIncomplete), today - 10, today, 0, 0, 0),
            {TroubleRule::kLoginFailing, TroubleRule::kNothingPublished}},
        {"nothing for seven days", site(ok, today - 30, today, today - 7, 10, 0), {TroubleRule::kNothingPublished}},
        {"last published six days ago", site(ok, today - 30, today, today - 6, 10, 0), {}},
        {"new site, nothing yet", site(ok, today - 3, today, 0, 0, 0), {}},
        {"no longer run", site(ok, today - 60, today - 20, today - 25, 10, 0), {}},
        {"a third failed", site(ok, today - 30, today, today, 20, 10), {}},
        {"more than a third failed", site(ok, today - 30, today, today, 19, 10), {TroubleRule::kManyFailures}},
        {"too few to tell", site(ok, today - 30, today, today, 0, 2), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TroubleOf(c.site, today), c.rules) << c.name;
    // TroubleKey turns a rule into a fixed text key.
    EXPECT_STREQ(TroubleKey(TroubleRule::kLoginFailing), "login_failed_last_3_runs");
}

// A date typed on a command line names a day only when it is a real one, and reads back as written.
TEST(HistoryDays, ADateTextNamesADayOnlyWhenItIsARealOne)
{
    struct Case {
        const char* text;
        bool names;
    };
    // 2024 is a leap year and 2026 is not, so only the first 29 February names a day; month 13,
    // trailing text, another date form and empty text are refused, and each accepted date reads
    // back unchanged through DayText.
    for (const Case& c : std::initializer_list<Case>{{"2026-12-13", true}, {"2024-02-29", true}, {"2026-02-29", false},
             {"2026-13-01", false}, {"2026-12-13x", false}, {"13.12.2026", false}, {"", false}}) {
        const std::optional<int> day = DayOfText(c.text);
        EXPECT_EQ(day.has_value(), c.names) << c.text;
        if (day) {
            EXPECT_EQ(DayText(*day), c.text);
        }
    }
    EXPECT_EQ(MomentText(0), "");
}

} // namespace
} // namespace kc::records
