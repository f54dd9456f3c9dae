// --home is the run directory of every command and operation: with KESTRUNE_HOME naming another run directory,
// nothing of that one is read, named or changed.
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kc::text::FromUtf8;

// Every file below folder with its size and modification time.
std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    // Paths are keyed by their full string, so a file added anywhere below the folder adds a key
    // and the snapshots differ.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Directories count as size 0 but keep their modification time, which changes when an
        // entry inside them is added or removed.
        const uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
        files[entry.path().string()] = {size, entry.last_write_time()};
    }
    return files;
}

// One temporary folder holds "other", which KESTRUNE_HOME names, and "given", the empty folder
// passed to --home.
class HomeOption : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The other run directory: a site, time points and a folder of articles, all a command could find.
        const fs::path other = Other();
        // "other" gets everything a command could pick up: a settings file with one enabled site,
        // a schedule and an article.
        fs::create_directories(other / "articles");
        ASSERT_TRUE(kc::test::WriteFileBytes(other / "Kestrune Courier.ini",
            FromUtf8("[站点配置]\r\n站点数=1\r\n现行项=0\r\n[站点序号_1]\r\n启用=真\r\n用户=other-user\r\n"
                     "密码=other-password\r\n域名=other-home.invalid\r\n目录=admin")));
        ::chmod((other / "Kestrune Courier.ini").c_str(), 0600);
        // The time 07:07:07 and the domain "other-home" serve as markers the test looks for in
        // every output.
        ASSERT_TRUE(kc::test::WriteFileBytes(other / "时间点.计划任务", FromUtf8("07:07:07||0||真\r\n")));
        ASSERT_TRUE(kc::test::WriteFileBytes(other / "articles" / "a.txt", "body"));
        // The import list lies outside both homes, so import-sites reads no file in either of
        // them.
        ASSERT_TRUE(kc::test::WriteFileBytes(m_dir.File("lines.txt"), "new.example|u|p\r\n"));
        // "given" exists but is empty, so each command must report what is missing there.
        fs::create_directories(Given());
        ::setenv("KESTRUNE_HOME", other.c_str(), 1);
    }
    // The variable is cleared so later tests in the same process do not see it.
    void TearDown() override { ::unsetenv("KESTRUNE_HOME"); }

    fs::path Other() const { return m_dir.Path() / "other"; }
    fs::path Given() const { return m_dir.Path() / "given"; }

    kc::test::TempDir m_dir;
};

TEST_F(HomeOption, EveryCommandAndOperationWorksInTheGivenFolderAlone)
{
    const std::string given = Given().string();
    const std::string lines = m_dir.File("lines.txt").string();
    struct Case {
        std::vector<std::string> args;
        std::string says; // a part of the output that names the given folder
    };
    // The message must name the given folder, which proves the settings were looked for there.
    const std::string noSettings = "no settings file 'Kestrune Courier.ini' in '" + given + "'";
    const Case cases[] = {
        {{"run", "--home", given}, noSettings},
        {{"run", "--dry-run", "--home", given}, noSettings},
        {{"push", "--home", given}, noSettings},
        {{"categories", "--home", given, "--all"}, noSettings},
        {{"rewrite", "--service", "baidu", "--home", given, m_dir.Path().string()}, noSettings},
        {{"batch", "create-categories", "--home", given, "--category", "x"}, noSettings},
        {{"batch", "delete-articles", "--home", given, "--ids", "1-2", "--yes"}, noSettings},
        {{"batch", "delete-categories", "--home", given, "--ids", "1-2", "--yes"}, noSettings},
        {{"batch", "read-categories", "--home", given, "--all"}, noSettings},
        {{"batch", "import-sites", "--home", given, "--lines", lines}, noSettings},
        {{"batch", "copy-settings", "--home", given, "--yes"}, noSettings},
        {{"history", "--home", given}, "no run database in '" + given + "' yet"},
        {{"history", "--home", given, "--report"}, "no run database in '" + given + "' yet"},
        {{"schedule", "--home", given, "--list"}, "没有时间点"},
    };
    // The snapshot is taken once, so a change by any earlier case also fails every later
    // comparison.
    const auto before = Snapshot(Other());
    for (const Case& c : cases) {
        std::string command;
        // The joined command line serves only to label failure messages.
        for (const std::string& arg : c.args)
            command += arg + " ";
        const kc::test::CourierResult result = kc::test::RunCourier(c.args);
        // Standard output and error are searched together, since a message may go to either one.
        const std::string output = result.out + result.err;
        EXPECT_NE(output.find(c.says), std::string::npos) << command << output;
        // Nothing of the other run directory is named or read.
        EXPECT_EQ(output.find(Other().string()), std::string::npos) << command << output;
        EXPECT_EQ(output.find("other-home"), std::string::npos) << command << output;
        EXPECT_EQ(output.find("07:07:07"), std::string::npos) << command << output;
        // Any file of "other" that is created, resized, touched or removed makes this comparison
        // fail.
        EXPECT_EQ(Snapshot(Other()), before) << command;
    }
}

// The demo builds its run directory where --home says and runs there.
TEST_F(HomeOption, TheDemoBuildsAndRunsInTheGivenFolder)
{
    const auto before = Snapshot(Other());
    // --quiet keeps the output short; the demo must still build its settings under "given".
    const kc::test::CourierResult result = kc::test::RunCourier({"demo", "--home", Given().string(), "--quiet"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(Given() / "Kestrune Courier.ini"));
    EXPECT_EQ((result.out + result.err).find(Other().string()), std::string::npos) << result.out << result.err;
    // The demo leaves "other" exactly as it was.
    EXPECT_EQ(Snapshot(Other()), before);
}

} // namespace
