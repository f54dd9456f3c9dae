// The journal's rows: an attempt written before its submission comes back as open until its outcome is written,
// byte for byte as it was written.
#include "records/journal.h"

#include "records/history.h"
#include "records/history_queries.h"
#include "records/run_database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace kc::records {
namespace {

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(database.Open(RunDatabasePath(dir.Path()))) << database.Message(); }

    static AttemptStart Attempt(const std::string& title)
    {
        AttemptStart attempt;
        attempt.domain = "shop.example:8080";
        attempt.user = "admin";
        attempt.title = title;
        attempt.sourcePath = "/articles/\xD6\xD0\xCE\xC4.txt"; // internal text, not UTF-8
        attempt.categoryId = 12;
        attempt.timeoutMs = 5000;
        return attempt;
    }

    test::TempDir dir;
    RunDatabase database;
};

TEST_F(JournalTest, OpenAttemptsAreThoseWithoutOutcomeOrUnsettled)
{
    Journal journal(database);
    const int64_t earlier = journal.StartRun(StartedBy::kCommand, 1000);
    ASSERT_GE(earlier, 1);
    AttemptStart withTitle = Attempt("\xB1\xEA\xCC\xE2\x81\x30\x81\x30"); // with a four-byte character
    withTitle.customTitle = "\xD6\xB8\xB6\xA8";
    withTitle.titleFile = "/titles.txt";
    withTitle.deleteAfter = true;
    withTitle.deleteCustomTitle = true;
    const int64_t open = journal.BeginAttempt(earlier, withTitle, 2000);
    const int64_t published = journal.BeginAttempt(earlier, Attempt("published"), 2100);
    const int64_t unsettled = journal.BeginAttempt(earlier, Attempt("unsettled"), 2200);
    ASSERT_GE(open, 1);
    EXPECT_TRUE(
        journal.Finish(published, {Outcome::kPublished, "http://shop.example/article.php?id=3", {}, {}, {}}, 2300));
    EXPECT_TRUE(journal.Finish(unsettled, {Outcome::kUnsettled, {}, "no answer", {}, {}}, 2400));
    EXPECT_TRUE(journal.MarkSent(open, 2500));

    const int64_t current = journal.StartRun(StartedBy::kWindow, 3000);
    const int64_t own = journal.BeginAttempt(current, Attempt("this run's own"), 3100);
    ASSERT_GE(own, 1);

    const std::vector<OpenAttempt> rows = journal.OpenAttempts(current);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, open);
    EXPECT_EQ(rows[0].runId, earlier);
    EXPECT_EQ(rows[0].article.title, withTitle.title);
    EXPECT_EQ(rows[0].article.sourcePath, withTitle.sourcePath);
    EXPECT_EQ(rows[0].article.customTitle, withTitle.customTitle);
    EXPECT_EQ(rows[0].article.titleFile, "/titles.txt");
    EXPECT_EQ(rows[0].article.domain, "shop.example:8080");
    EXPECT_EQ(rows[0].article.categoryId, 12);
    EXPECT_TRUE(rows[0].article.deleteAfter);
    EXPECT_TRUE(rows[0].article.deleteCustomTitle);
    EXPECT_EQ(rows[0].article.timeoutMs, 5000);
    EXPECT_EQ(rows[0].sentAtMs, 2500);
    EXPECT_FALSE(rows[0].unsettled);
    EXPECT_EQ(rows[1].id, unsettled);
    EXPECT_TRUE(rows[1].unsettled);
    EXPECT_FALSE(rows[1].article.deleteAfter);
    EXPECT_TRUE(rows[1].article.customTitle.empty());

    EXPECT_TRUE(journal.Finish(open, {Outcome::kRecovered, "http://a", {}, {}, {}}, 4000));
    EXPECT_TRUE(journal.Finish(unsettled, {Outcome::kReleased, {}, {}, {}, {}}, 4000));
    EXPECT_TRUE(journal.Finish(own, {Outcome::kRefused, {}, "exists", {}, {}}, 4000));
    EXPECT_TRUE(journal.EndRun(current, RunEnd::kCompleted, 0, 1, 5000));
    EXPECT_TRUE(journal.OpenAttempts().empty());
}

TEST_F(JournalTest, RowsSurviveTheConnectionAndStayApartPerSite)
{
    int64_t run = 0;
    {
        Journal journal(database);
        run = journal.StartRun(StartedBy::kSchedule, 1);
        AttemptStart other = Attempt("b");
        other.user = "editor";
        ASSERT_GE(journal.BeginAttempt(run, Attempt("a"), 2), 1);
        ASSERT_GE(journal.BeginAttempt(run, other, 3), 1);
    }
    database.Close();
    ASSERT_TRUE(database.Open(RunDatabasePath(dir.Path())));
    Journal journal(database);
    const auto rows = journal.OpenAttempts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].article.user, "admin");
    EXPECT_EQ(rows[1].article.user, "editor");
    EXPECT_EQ(rows[1].runId, run);
}

// A run killed at any instant loses at most its article in flight: the outcomes written so far go to the file with
// the next attempt's own commit (no commit of their own), and a run that never ended shows what it did. An article
// it left unsettled, and so counted failed, counts published once a later run finds it in the shop.
TEST_F(JournalTest, AKilledRunsOutcomesReachTheFileWithTheNextAttemptAndItsCountsShowThem)
{
    Journal journal(database);
    History history(database);
    const int64_t killed = journal.StartRun(StartedBy::kCommand, 1000);
    ASSERT_TRUE(history.SiteStarted(killed, "shop.example:8080", "admin", 1000));
    const int64_t published = journal.BeginAttempt(killed, Attempt("published"), 1100);
    ASSERT_TRUE(
        journal.Finish(published, {Outcome::kPublished, "http://shop.example/article.php?id=3", {}, {}, {}}, 1200));
    const int64_t refused = journal.BeginAttempt(killed, Attempt("refused"), 1300);
    ASSERT_TRUE(journal.Finish(refused, {Outcome::kRefused, {}, "exists", {}, {}}, 1400));
    const int64_t unsettled = journal.BeginAttempt(killed, Attempt("unsettled"), 1500);
    ASSERT_TRUE(journal.Finish(unsettled, {Outcome::kUnsettled, {}, "no answer", {}, {}}, 1600));
    const int64_t inFlight = journal.BeginAttempt(killed, Attempt("in flight"), 1700);
    ASSERT_GE(inFlight, 1);

    // What another connection reads now is what a kill at this instant leaves behind.
    const auto countsOnDisk = [this](int64_t runId) {
        RunDatabase other;
        EXPECT_TRUE(other.Open(RunDatabasePath(dir.Path())));
        for (const RunRow& row : LastRuns(other, 10)) {
            if (row.id == runId)
                return std::tuple<int64_t, int64_t, int64_t>{row.published, row.failed, row.sites};
        }
        return std::tuple<int64_t, int64_t, int64_t>{-1, -1, -1};
    };
    EXPECT_EQ(countsOnDisk(killed), std::make_tuple(int64_t{1}, int64_t{2}, int64_t{1}));

    // The next run finds the unsettled article in the shop and releases the one in flight.
    const int64_t next = journal.StartRun(StartedBy::kCommand, 200000);
    ASSERT_TRUE(
        journal.Finish(unsettled, {Outcome::kRecovered, "http://shop.example/article.php?id=5", {}, {}, {}}, 200100));
    ASSERT_TRUE(journal.Finish(inFlight, {Outcome::kReleased, {}, {}, {}, {}}, 200100));
    ASSERT_TRUE(journal.Flush());
    EXPECT_EQ(countsOnDisk(killed), std::make_tuple(int64_t{2}, int64_t{1}, int64_t{1}));
    // A run that ended keeps the totals it wrote: a later finding does not move them.
    ASSERT_TRUE(journal.EndRun(next, RunEnd::kCompleted, 0, 0, 300000));
    EXPECT_EQ(countsOnDisk(next), std::make_tuple(int64_t{0}, int64_t{0}, int64_t{0}));
}

// Attempts of many sites at once share commits: those that arrive while one is on its way go into the next one
// together, each still on the disk when its BeginAttempt returns, and each with an id of its own.
TEST_F(JournalTest, AttemptsArrivingDuringACommitShareTheNextOne)
{
    Journal journal(database);
    const int64_t run = journal.StartRun(StartedBy::kCommand, 1000);
    constexpr int kSites = 8;
    std::vector<int64_t> ids(kSites, 0);
    std::vector<std::thread> sites;
    uint64_t before = 0;
    {
        // The database held as a commit on its way holds it: every site's attempt arrives meanwhile.
        const std::lock_guard held(database.Mutex());
        before = database.Commits();
        for (int i = 0; i < kSites; ++i) {
            sites.emplace_back([&journal, &ids, run, i] {
                AttemptStart attempt = Attempt("site " + std::to_string(i));
                attempt.user = "user" + std::to_string(i);
                ids[static_cast<size_t>(i)] = journal.BeginAttempt(run, attempt, 2000 + i);
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& site : sites)
        site.join();
    // The first to arrive commits alone, the others together after it.
    EXPECT_LE(database.Commits() - before, 3u);
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), static_cast<size_t>(kSites));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
    RunDatabase other;
    ASSERT_TRUE(other.Open(RunDatabasePath(dir.Path())));
    EXPECT_EQ(Journal(other).OpenAttempts().size(), static_cast<size_t>(kSites));
}

// What a run leaves on the disk besides the database is settled once: a run that ended with its files synced is
// never looked at again; one that did not end comes with the files it published and was to delete (with their
// identity) and each address file with the addresses published there; a dry run comes with nothing.
TEST_F(JournalTest, RunsThatNeverEndedComeWithTheFilesTheyPublished)
{
    Journal journal(database);
    History history(database);
    const auto publish = [&journal](int64_t run, const std::string& title, Outcome outcome) {
        AttemptStart attempt = Attempt(title);
        attempt.sourcePath = "/articles/" + title + ".txt";
        attempt.deleteAfter = true;
        attempt.sourceIdentity = "12:" + title;
        const int64_t id = journal.BeginAttempt(run, attempt, 1100);
        EXPECT_TRUE(journal.Finish(id, {outcome, "http://shop.example/" + title, {}, {}, {}}, 1200));
    };
    const int64_t ended = journal.StartRun(StartedBy::kCommand, 1000);
    publish(ended, "a", Outcome::kPublished);
    ASSERT_TRUE(journal.EndRun(ended, RunEnd::kCompleted, 1, 0, 1300, true));
    const int64_t cut = journal.StartRun(StartedBy::kCommand, 2000);
    ASSERT_TRUE(history.SiteStarted(cut, "shop.example:8080", "admin", 2000));
    publish(cut, "b", Outcome::kPublished);
    ASSERT_TRUE(history.SiteAddressFile(cut, "shop.example:8080", "admin", "/addresses/shop.txt"));
    publish(cut, "c", Outcome::kRefused);
    publish(cut, "d", Outcome::kPublished);
    const int64_t dry = journal.StartRun(StartedBy::kDryRun, 3000);
    publish(dry, "e", Outcome::kPublished);
    const int64_t current = journal.StartRun(StartedBy::kCommand, 4000);

    const std::vector<RunFiles> runs = journal.RunFilesToSettle(current);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, cut);
    ASSERT_EQ(runs[0].deleted.size(), 2u);
    EXPECT_EQ(runs[0].deleted[0].path, "/articles/b.txt");
    EXPECT_EQ(runs[0].deleted[0].identity, "12:b");
    EXPECT_EQ(runs[0].deleted[1].path, "/articles/d.txt");
    ASSERT_EQ(runs[0].addressFiles.size(), 1u);
    EXPECT_EQ(runs[0].addressFiles[0].path, "/addresses/shop.txt");
    EXPECT_EQ(runs[0].addressFiles[0].addresses,
        (std::vector<std::string>{"http://shop.example/b", "http://shop.example/d"}));
    EXPECT_EQ(runs[1].runId, dry);
    EXPECT_TRUE(runs[1].deleted.empty());
    EXPECT_TRUE(runs[1].addressFiles.empty());

    ASSERT_TRUE(journal.MarkFilesSettled(cut));
    ASSERT_TRUE(journal.MarkFilesSettled(dry));
    EXPECT_TRUE(journal.RunFilesToSettle(current).empty());
}

} // namespace
} // namespace kc::records
