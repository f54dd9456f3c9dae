// A settings file that cannot be read as one is one clear line and a non-zero status for every command that reads
// it, never an empty site list that a scheduled run would quietly do nothing with; and the file stays as it was.
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes five kinds of damaged settings file in turn and checks that each command exits 2 with the
// file's path and the reason in one line, without touching the file.
TEST(SettingsDamage, EveryCommandSaysSoInOneLineAndLeavesTheFile)
{
    const std::string sites = kc::text::FromUtf8("[站点配置]\r\n站点数=1\r\n现行项=0\r\n[站点序号_1]\r\n启用=真\r\n"
                                                 "用户=a\r\n密码=b\r\n域名=127.0.0.1:1\r\n目录=admin");
    std::string garbage;
    // Since 7919 is odd, each block of 256 consecutive i gives every byte value once, so the 4096
    // bytes hold a zero byte 16 times.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    // A little-endian byte-order mark, then each ASCII character followed by a zero byte, which is
    // how UTF-16LE writes '[a]\r\nk=v'.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[a]\r\nk=v"))
        utf16 += std::string(1, c) + '\0';
    struct Damage {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // The truncated case keeps three bytes of the 域名 key, so its last line stops before any '=';
    // the long line is 5u << 20 = 5,242,880 bytes of 'k', past the 4 MB bound.
    const Damage damages[] = {
        {"binary garbage", garbage, "holds zero bytes"},
        {"truncated mid-line", sites.substr(0, sites.find(kc::text::FromUtf8("域名")) + 3),
            "ends in the middle of a line"},
        {"UTF-16", utf16, "is in UTF-16 or UTF-32"},
        {"NUL bytes", sites + std::string("\r\nx=") + '\0' + "y", "holds zero bytes (line 10)"},
        {"a 5 MB line", sites + "\r\n" + std::string(5u << 20, 'k') + "=v", "has a line longer than 4 MB (line 10)"},
    };
    kc::test::TempDir dir;
    const fs::path home = dir.Path() / "home";
    fs::create_directories(home);
    const fs::path settings = home / "Kestrune Courier.ini";
    const std::string h = home.string();
    const std::vector<std::vector<std::string>> commands = {
        {"run", "--home", h},
        {"run", "--dry-run", "--home", h},
        {"push", "--home", h},
        {"categories", "--home", h, "--all"},
        {"batch", "copy-settings", "--home", h, "--yes"},
        {"batch", "delete-articles", "--home", h, "--ids", "1-2", "--yes"},
        {"rewrite", "--service", "baidu", "--home", h, dir.Path().string()},
    };
    for (const Damage& damage : damages) {
        // Each damage is written fresh, with mode 0600 so the owner can read and write it and only
        // the content is to blame.
        ASSERT_TRUE(kc::test::WriteFileBytes(settings, damage.bytes));
        ::chmod(settings.c_str(), 0600);
        // Every command with the worst of them; the first command with each.
        for (const auto& args : commands) {
            // Only the binary garbage goes through all seven commands; every other damage is tried
            // with 'run --home' alone.
            if (&args != &commands.front() && std::string(damage.name) != "binary garbage")
                continue;
            const kc::test::CourierResult result = kc::test::RunCourier(args);
            EXPECT_EQ(result.status, 2) << damage.name << " " << args[0] << " " << args[1];
            EXPECT_NE(result.err.find("the settings file '" + settings.string()
                          + "' cannot be read as a settings file: it " + damage.says),
                std::string::npos)
                << damage.name << " " << args[0] << ": " << result.err;
            // Exactly one newline on standard error: the message is a single line.
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << damage.name << ": " << result.err;
            // The command must neither rewrite nor repair the damaged file.
            EXPECT_EQ(kc::test::ReadFileBytes(settings), damage.bytes) << damage.name << " " << args[0];
        }
    }
}

} // namespace
