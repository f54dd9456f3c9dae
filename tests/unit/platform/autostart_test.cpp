// The autostart entry: where it lies, how the executable is quoted, writing, removing and failing.
#include "platform/autostart.h"
#include "platform/shutdown.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace kc::platform;

class Autostart : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    kc::test::TempDir m_dir;
};

TEST_F(Autostart, ExecQuotesTheExecutableForADesktopEntry)
{
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/kc/kestrune-courier", "\"/opt/kc/kestrune-courier\" jhrw"},
        {"/home/a b/kestrune courier", "\"/home/a b/kestrune courier\" jhrw"},
        {"/x/\"q\"/$HOME/`c`/100%/back\\slash",
            "\"/x/\\\\\"q\\\\\"/\\\\$HOME/\\\\`c\\\\`/100%%/back\\\\\\\\slash\" jhrw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartExec(c.path), c.exec) << c.path;
}

TEST_F(Autostart, WrittenAndRemovedWhereTheDesktopLooks)
{
    EXPECT_EQ(AutostartEntryPath(), m_dir.Path() / "autostart" / "kestrune-courier.desktop");
    EXPECT_FALSE(StartsAtLogin());
    ASSERT_TRUE(SetStartAtLogin(true, "/opt/kc/kestrune-courier"));
    EXPECT_TRUE(StartsAtLogin());
    const std::string entry = kc::test::ReadFileBytes(AutostartEntryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"/opt/kc/kestrune-courier\" jhrw\n"), std::string::npos) << entry;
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
    SetShutDownHandler([&](std::string* reason) {
        ++asked;
        *reason = "refused";
        return false;
    });
    std::string reason;
    EXPECT_FALSE(ShutDown(&reason));
    EXPECT_EQ(reason, "refused");
    EXPECT_EQ(asked, 1);
    SetShutDownHandler({});
}

} // namespace
