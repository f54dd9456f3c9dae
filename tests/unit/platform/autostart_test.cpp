// The autostart entry: where it lies, how the executable and the run directory are quoted, writing, removing
// and failing.
#include "platform/autostart.h"
#include "platform/shutdown.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kc::platform;

class Autostart : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    kc::test::TempDir m_dir;
};

// The arguments a session reads from an Exec value: the desktop entry's string escapes undone, then the
// quoted arguments split, a backslash inside quotes taking the next character as it is, %% giving %.
std::vector<std::string> ExecArguments(const std::string& value)
{
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        unescaped += value[i];
    }
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += unescaped[++i];
        } else if (c == ' ' && !quoted) {
            if (any || !current.empty())
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty())
        arguments.push_back(current);
    return arguments;
}

TEST_F(Autostart, ExecQuotesTheExecutableAndTheRunDirectoryForADesktopEntry)
{
    const struct {
        const char* path;
        const char* home;
        const char* exec;
    } cases[] = {
        {"/opt/kc/kestrune-courier", "", "\"/opt/kc/kestrune-courier\" jhrw"},
        {"/home/a b/kestrune courier", "", "\"/home/a b/kestrune courier\" jhrw"},
        {"/x/\"q\"/$HOME/`c`/100%/back\\slash", "",
            "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`c\\\\`/100%%/back\\\\\\\\slash\" jhrw"},
        {"/usr/bin/kestrune-courier", "/srv/站群 一", "\"/usr/bin/kestrune-courier\" jhrw --home \"/srv/站群 一\""},
        {"/usr/bin/kestrune-courier", "/srv/$x/../100%", "\"/usr/bin/kestrune-courier\" jhrw --home \"/srv/100%%\""},
    };
    for (const auto& c : cases) {
        const std::string exec = AutostartExec(c.path, c.home);
        EXPECT_EQ(exec, c.exec) << c.path;
        // What the session starts: the executable, jhrw and the run directory exactly as given.
        std::vector<std::string> expected{c.path, "jhrw"};
        if (*c.home) {
            expected.push_back("--home");
            expected.push_back(std::filesystem::path(c.home).lexically_normal().string());
        }
        EXPECT_EQ(ExecArguments(exec), expected) << exec;
    }
    // A relative run directory would be looked for in the folder the session starts in: it is made absolute.
    EXPECT_EQ(ExecArguments(AutostartExec("/usr/bin/kestrune-courier", "runs"))[3],
        (std::filesystem::current_path() / "runs").string());
}

TEST_F(Autostart, WrittenAndRemovedWhereTheDesktopLooks)
{
    EXPECT_EQ(AutostartEntryPath(), m_dir.Path() / "autostart" / "kestrune-courier.desktop");
    EXPECT_FALSE(StartsAtLogin());
    ASSERT_TRUE(SetStartAtLogin(true, "/opt/kc/kestrune-courier", "/srv/runs"));
    EXPECT_TRUE(StartsAtLogin());
    const std::string entry = kc::test::ReadFileBytes(AutostartEntryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"/opt/kc/kestrune-courier\" jhrw --home \"/srv/runs\"\n"), std::string::npos)
        << entry;
    ASSERT_TRUE(SetStartAtLogin(false, {}));
    EXPECT_FALSE(StartsAtLogin());
    EXPECT_TRUE(SetStartAtLogin(false, {})); // removing what is not there succeeds
}

TEST_F(Autostart, AFolderThatCannotBeMadeFailsTheWrite)
{
    kc::test::WriteFileBytes(m_dir.File("autostart"), "a file where the folder should be");
    EXPECT_FALSE(SetStartAtLogin(true, "/opt/kc/kestrune-courier"));
    EXPECT_FALSE(StartsAtLogin());
}

TEST(ShutDown, ATestsHandlerStandsInForTheSystem)
{
    int asked = 0;
    SetShutDownHandler([&](ShutDownRefusal* why) {
        ++asked;
        *why = ShutDownRefusal::kRefused;
        return false;
    });
    ShutDownRefusal why = ShutDownRefusal::kNoPowerService;
    EXPECT_FALSE(ShutDown(&why));
    EXPECT_EQ(why, ShutDownRefusal::kRefused);
    EXPECT_EQ(asked, 1);
    SetShutDownHandler({});
}

} // namespace
