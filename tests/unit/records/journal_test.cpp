// The journal's rows: an attempt written before its submission comes back as open until its outcome is written,
// byte for byte as it was written.
#include "records/journal.h"

#include "records/run_database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kc::records
