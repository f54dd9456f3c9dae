// What the commands say to input they cannot use: one line on standard error and exit status 2, never an
// abort; and the warnings that a run directory's settings file or time points call for.
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kc::text::FromUtf8;

using Result = kc::test::CourierResult;
using kc::test::RunCourier;

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// One enabled site whose address nothing answers; no command of these tests gets as far as asking it.
std::string SettingsWithOneSite()
{
    return FromUtf8("[站点配置]\r\n站点数=1\r\n现行项=0\r\n[站点序号_1]\r\n启用=真\r\n用户=a\r\n密码=b\r\n"
                    "域名=127.0.0.1:1\r\n目录=admin");
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Home());
        ASSERT_TRUE(kc::test::WriteFileBytes(Home() / "Kestrune Courier.ini", SettingsWithOneSite()));
        ::chmod((Home() / "Kestrune Courier.ini").c_str(), 0600);
        ASSERT_TRUE(kc::test::WriteFileBytes(m_dir.File("a-file"), "x"));
        fs::create_directories(FifoHome());
        ASSERT_EQ(::mkfifo((FifoHome() / "Kestrune Courier.ini").c_str(), 0600), 0);
        fs::create_directories(FolderHome() / "Kestrune Courier.ini");
        ASSERT_TRUE(kc::test::WriteFileBytes(m_dir.File("blank.txt"), "news|k\r\n   |no name\r\n"));
        fs::create_directories(GarbageHome());
        std::string garbage;
        for (int i = 0; i < 512; ++i)
            garbage += static_cast<char>((i * 7919 + 13) % 251 + 1);
        ASSERT_TRUE(kc::test::WriteFileBytes(GarbageHome() / "时间点.计划任务", garbage));
    }
    fs::path Home() const { return m_dir.Path() / "home"; }
    fs::path FifoHome() const { return m_dir.Path() / "fifo-home"; }
    fs::path FolderHome() const { return m_dir.Path() / "folder-home"; }
    fs::path GarbageHome() const { return m_dir.Path() / "garbage-home"; }

    kc::test::TempDir m_dir;
};

TEST_F(BadInput, EachIsOneLineAndStatusTwo)
{
    const std::string home = Home().string();
    const std::string file = m_dir.File("a-file").string();
    const std::string blank = m_dir.File("blank.txt").string();
    struct Case {
        std::vector<std::string> args;
        std::string says; // a part of the one line on standard error
    };
    const Case cases[] = {
        // An empty --home names no folder; the schedule and the rewrite used to abort on it.
        {{"run", "--home", ""}, "--home: needs a directory"},
        {{"run", "--dry-run", "--home", ""}, "--home: needs a directory"},
        {{"schedule", "--home", "", "--list"}, "--home: needs a directory"},
        {{"rewrite", "--service", "baidu", "--home", "", m_dir.Path().string()}, "--home: needs a directory"},
        {{"categories", "--home", ""}, "--home: needs a directory"},
        {{"batch", "read-categories", "--home", ""}, "--home: needs a directory"},
        // A file where the run directory should be.
        {{"run", "--home", file}, "the run directory '" + file + "' is not a directory"},
        {{"schedule", "--home", file, "--list"}, "the run directory '" + file + "' is not a directory"},
        {{"categories", "--home", file}, "the run directory '" + file + "' is not a directory"},
        // A settings file that is no file.
        {{"run", "--home", FifoHome().string()}, "is a pipe (FIFO), not a regular file"},
        {{"categories", "--home", FolderHome().string()}, "is a folder, not a regular file"},
        {{"batch", "copy-settings", "--home", FolderHome().string()}, "is a folder, not a regular file"},
        // The folder to work on is checked before the settings.
        {{"rewrite", "--service", "baidu", "--home", FolderHome().string(), m_dir.File("missing").string()},
            "no such folder or file: '" + m_dir.File("missing").string() + "'"},
        // A category without a name is refused before any site is asked.
        {{"batch", "create-categories", "--home", home, "--from-file", blank},
            "line 2 of '" + blank + "' has no category name"},
        // A count range the wrong way round is a slip, not a range.
        {{"batch", "create-categories", "--home", home, "--category", "x", "--mode", "different", "--count", "9-1"},
            "--count: '9-1' is not a range FROM-TO: 9 is larger than 1"},
        // Options that say opposite things are refused, not settled by which came last.
        {{"run", "--home", home, "--independent", "--synchronous"},
            "--independent and --synchronous cannot be given together"},
        {{"run", "--home", home, "--no-retry", "--retry"}, "--retry and --no-retry cannot be given together"},
        {{"run", "--dry-run", "--home", home, "--images", "--no-images"},
            "--images and --no-images cannot be given together"},
        {{"history", "--home", home, "--days", "3", "--since", "2024-01-01"},
            "--days and --since cannot be given together"},
        // A time point file of binary garbage would run nothing, for good, without a word.
        {{"schedule", "--home", GarbageHome().string(), "--list"}, "cannot be read as one: it holds binary data"},
        {{"schedule", "--home", GarbageHome().string()}, "cannot be read as one: it holds binary data"},
    };
    for (const Case& c : cases) {
        std::string command;
        for (const std::string& arg : c.args)
            command += "'" + arg + "' ";
        const Result result = RunCourier(c.args);
        EXPECT_EQ(result.status, 2) << command << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << command << result.err;
        EXPECT_EQ(Count(result.err, "\n"), 1u) << command << result.err;
    }
}

TEST_F(BadInput, BatchWithoutAnOperationPrintsItsUsageAsAnError)
{
    const Result result = RunCourier({"batch"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("Usage: kestrune-courier batch OPERATION")) << result.err;
    EXPECT_EQ(RunCourier({"batch", "--help"}).status, 0);
}

TEST_F(BadInput, ASettingsFileOthersCanReadIsNamedOnceWithTheFix)
{
    const fs::path settings = Home() / "Kestrune Courier.ini";
    // Chosen by the user: the command says so and leaves the mode alone.
    ::chmod(settings.c_str(), 0644);
    Result result = RunCourier({"categories", "--home", Home().string(), "--site", "5"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Count(result.err, "other users of this machine can read it (mode 0644)"), 1u) << result.err;
    EXPECT_EQ(Count(result.err, "chmod 600 '" + settings.string() + "'"), 1u) << result.err;
    struct stat info { };
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    ::chmod(settings.c_str(), 0600);
    result = RunCourier({"categories", "--home", Home().string(), "--site", "5"});
    EXPECT_EQ(result.err.find("chmod"), std::string::npos) << result.err;
}

TEST_F(BadInput, TimePointsThatNameNoTimeAreListedAsSuchWithControlBytesEscaped)
{
    ASSERT_TRUE(kc::test::WriteFileBytes(
        Home() / "时间点.计划任务", FromUtf8("-1:-1:-1||0||真\r\n08:00:00\x1B[2J||0||真\r\n")));
    const Result result = RunCourier({"schedule", "--home", Home().string(), "--list"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "-1:-1:-1  不会到来：不是时间\n08:00:00\\x1b[2J  不会到来：不是时间\n");
}

} // namespace
