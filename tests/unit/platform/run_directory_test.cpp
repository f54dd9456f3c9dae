// Where the run directory is: the override, the environment, an installed program's per-user folder, or
// the executable's folder; and the check that it can be created and written.
#include "platform/run_directory.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kc::platform::RunDirectorySource;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class RunDirectoryTest : public ::testing::Test {
protected:
    void TearDown() override { kc::platform::SetRunDirectory({}); }
    kc::test::TempDir m_temp;
};

TEST_F(RunDirectoryTest, OverrideBeatsEnvironmentWhichBeatsTheExecutableFolder)
{
    const ScopedEnv env("KESTRUNE_HOME", nullptr);
    // The test executable lies in the build tree: a writable folder without an installed desktop entry.
    EXPECT_EQ(kc::platform::CurrentRunDirectorySource(), RunDirectorySource::kExecutableFolder);
    EXPECT_EQ(kc::platform::RunDirectory(), kc::platform::ExecutableDirectory());
    {
        const ScopedEnv home("KESTRUNE_HOME", m_temp.Path().c_str());
        EXPECT_EQ(kc::platform::CurrentRunDirectorySource(), RunDirectorySource::kEnvironment);
        EXPECT_EQ(kc::platform::RunDirectory(), m_temp.Path());
        kc::platform::SetRunDirectory(m_temp.File("chosen"));
        EXPECT_EQ(kc::platform::CurrentRunDirectorySource(), RunDirectorySource::kOverride);
        EXPECT_EQ(kc::platform::RunDirectory(), m_temp.File("chosen"));
    }
}

TEST_F(RunDirectoryTest, AnInstalledCopyIsABinFolderBesideItsDesktopEntryOrAFolderItCannotWrite)
{
    const fs::path prefix = m_temp.File("usr");
    fs::create_directories(prefix / "bin");
    EXPECT_FALSE(kc::platform::IsInstalledCopy(prefix / "bin")) << "a writable folder without the entry";
    fs::create_directories(prefix / "share" / "applications");
    std::ofstream(prefix / "share" / "applications" / "kestrune-courier.desktop") << "[Desktop Entry]\n";
    EXPECT_TRUE(kc::platform::IsInstalledCopy(prefix / "bin"));
    // The same entry beside a folder that is not called bin (a portable copy in some folder) does not count.
    fs::create_directories(prefix / "tools");
    EXPECT_FALSE(kc::platform::IsInstalledCopy(prefix / "tools"));
    if (geteuid() != 0) {
        chmod((prefix / "tools").c_str(), 0555);
        EXPECT_TRUE(kc::platform::IsInstalledCopy(prefix / "tools"));
        chmod((prefix / "tools").c_str(), 0755);
    }
}

TEST_F(RunDirectoryTest, TheUserDataFolderFollowsXdgDataHomeElseTheHomeFolder)
{
    const ScopedEnv home("HOME", "/home/someone");
    {
        const ScopedEnv data("XDG_DATA_HOME", "/data/here");
        EXPECT_EQ(kc::platform::UserDataRunDirectory(), fs::path("/data/here/kestrune-courier"));
    }
    // A relative value is not valid by the XDG rules and is ignored, as an unset one.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/path"}) {
        const ScopedEnv data("XDG_DATA_HOME", value);
        EXPECT_EQ(kc::platform::UserDataRunDirectory(), fs::path("/home/someone/.local/share/kestrune-courier"));
    }
}

TEST_F(RunDirectoryTest, PrepareSaysWhyAFolderCannotBeUsed)
{
    kc::platform::SetRunDirectory(m_temp.Path());
    EXPECT_EQ(kc::platform::PrepareRunDirectory(), "");
    // A named folder is never created: a typing error in --home would otherwise scatter files.
    kc::platform::SetRunDirectory(m_temp.File("missing"));
    EXPECT_EQ(kc::platform::PrepareRunDirectory(),
        "the run directory '" + m_temp.File("missing").string() + "' does not exist");
    EXPECT_FALSE(fs::exists(m_temp.File("missing")));
    if (geteuid() != 0) {
        const fs::path locked = m_temp.File("locked");
        fs::create_directories(locked);
        chmod(locked.c_str(), 0555);
        kc::platform::SetRunDirectory(locked);
        EXPECT_NE(kc::platform::PrepareRunDirectory().find("cannot be written"), std::string::npos);
        chmod(locked.c_str(), 0755);
    }
}

} // namespace
