// The run database: created private, refused with one clear line when it cannot serve a run, and a damaged
// one set aside only on request.
#include "records/run_database.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace kc::records {
namespace {

// Runs SQL on a file through a connection of its own, as another program would.
void Sql(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it is missing, so the locked case gets a database that
    // RunDatabase never made; a failing ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(RunDatabase, IsCreatedPrivateWithItsLayoutAndOpensAgain)
{
    test::TempDir dir;
    // With a umask of 022 a new file would get 0644, so the 0600 checked below must come from Open
    // itself; the old umask is put back once the first object has closed the file.
    const mode_t previous = ::umask(022);
    const std::filesystem::path path = RunDatabasePath(dir.Path());
    {
        RunDatabase database;
        ASSERT_TRUE(database.Open(path)) << database.Message();
        EXPECT_EQ(database.Problem(), OpenProblem::kNone);
    }
    ::umask(previous);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(path.filename(), "运行记录.db");
    RunDatabase again;
    ASSERT_TRUE(again.Open(path)) << again.Message();
    // The layout number is kept in SQLite's user_version, so a freshly created database reads back
    // kRunDatabaseLayout.
    Statement version = again.Db().Prepare("PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    EXPECT_EQ(version.Int(0), kRunDatabaseLayout);
}

TEST(RunDatabase, RefusesWhatCannotServeARunWithOneLine)
{
    // Each case spoils the path in its own way and names the expected problem and a piece of text
    // the message must carry, such as the flag that sets a damaged file aside.
    const struct {
        const char* name;
        void (*prepare)(const std::filesystem::path& path);
        OpenProblem problem;
        std::string says;
    } cases[] = {
        {"damaged",
            [](const std::filesystem::path& path) { ASSERT_TRUE(test::WriteFileBytes(path, std::string(8192, 'x'))); },
            OpenProblem::kDamaged, "--reset-journal"},
        {"newer layout", [](const std::filesystem::path& path) { Sql(path, "PRAGMA user_version=99"); },
            OpenProblem::kNewerLayout, "layout 99, this version knows up to " + std::to_string(kRunDatabaseLayout)},
        {"a folder", [](const std::filesystem::path& path) { std::filesystem::create_directory(path); },
            OpenProblem::kCannotOpen, "it is a folder"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::filesystem::path path = RunDatabasePath(dir.Path());
        c.prepare(path);
        RunDatabase database;
        EXPECT_FALSE(database.Open(path)) << c.name;
        EXPECT_EQ(database.Problem(), c.problem) << c.name;
        EXPECT_NE(database.Message().find(c.says), std::string::npos) << c.name << ": " << database.Message();
        // Every refusal, whatever its case, must fit on a single line and leave the object closed.
        EXPECT_EQ(database.Message().find('\n'), std::string::npos) << c.name;
        EXPECT_FALSE(database.IsOpen()) << c.name;
    }
}

TEST(RunDatabase, LockedByAnotherProgramIsNamedAfterAShortWait)
{
    test::TempDir dir;
    const std::filesystem::path path = RunDatabasePath(dir.Path());
    // The holder's write transaction stays open until the rollback below, so Open, given 50 ms to
    // wait, runs out of time and reports kLocked; once the holder lets go, the same object opens,
    // so a refusal leaves it reusable.
    Sql(path, "PRAGMA journal_mode=WAL; CREATE TABLE other(x)");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO other VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
    RunDatabase database;
    EXPECT_FALSE(database.Open(path, 50));
    EXPECT_EQ(database.Problem(), OpenProblem::kLocked);
    EXPECT_NE(database.Message().find("locked by another program"), std::string::npos) << database.Message();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_TRUE(database.Open(path, 50)) << database.Message();
}

TEST(RunDatabase, ADamagedOneIsSetAsideWithItsLogsAndANewOneStarted)
{
    test::TempDir dir;
    const std::filesystem::path path = RunDatabasePath(dir.Path());
    ASSERT_TRUE(test::WriteFileBytes(path, "not a database at all, long enough to be looked at"));
    std::filesystem::path wal = path;
    // SQLite's write-ahead log sits beside the file as the path plus -wal; it must move with the
    // damaged file, which is why two set-aside entries are expected.
    wal += "-wal";
    ASSERT_TRUE(test::WriteFileBytes(wal, "stale"));
    std::string problem;
    const std::string moved = SetDamagedRunDatabaseAside(path, problem);
    // On success the problem stays empty, and the returned name is the new place of the damaged
    // file.
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_NE(moved.find("运行记录.damaged-"), std::string::npos) << moved;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(wal));
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        kept += entry.path().filename().string().starts_with("运行记录.damaged-") ? 1 : 0;
    EXPECT_EQ(kept, 2); // the file and its log
    RunDatabase fresh;
    EXPECT_TRUE(fresh.Open(path)) << fresh.Message();

    // problem still holds the empty text left by the call above; a missing file yields an empty
    // name and a reason instead.
    const std::string nothing = SetDamagedRunDatabaseAside(dir.File("missing.db"), problem);
    EXPECT_TRUE(nothing.empty());
    EXPECT_NE(problem.find("no run database"), std::string::npos);
}

} // namespace
} // namespace kc::records
