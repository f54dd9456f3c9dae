// A settings file that cannot be read as one is told apart from one without sites, and never replaced.
#include "config/config_store.h"
#include "config/settings_check.h"
#include "text/literal.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kc::config;

TEST(SettingsCheck, TellsDamagedFilesFromWholeOnes)
{
    const std::string gbk = kc::text::FromUtf8("[基本配置]\r\n站点数量=1\r\n[站点序号_1]\r\n域名=a.cn");
    struct Case {
        const char* name;
        std::string bytes;
        SettingsDamage damage;
        size_t line;
    };
    const Case cases[] = {
        {"empty: a new file", "", SettingsDamage::kNone, 0},
        {"the store's own file", gbk, SettingsDamage::kNone, 0},
        {"a line break after the last line", gbk + "\r\n", SettingsDamage::kNone, 0},
        {"LF line ends and UTF-8 with its mark", "\xEF\xBB\xBF[基本配置]\n站点数量=1\n", SettingsDamage::kNone, 0},
        {"a comment line, and one without = at the end", "[a]\r\n; note\r\nk=v\r\nlast words", SettingsDamage::kNone,
            0},
        {"binary garbage", "[a]\r\nk=\x89PNG\x1a\x01\x02\x03\x04\x05", SettingsDamage::kBinary, 2},
        {"a stray escape character in a value", "[a]\r\nk=v\x1b[2J\r\nm=" + std::string(200, 'x'),
            SettingsDamage::kNone, 0},
        {"zero bytes", "[a]\r\nk=v\r\nx=1" + std::string(1, '\0') + "2", SettingsDamage::kZeroBytes, 3},
        {"UTF-16 with its mark", std::string("\xFF\xFE[\0a\0]\0", 8), SettingsDamage::kOtherEncoding, 0},
        {"UTF-16 without a mark", std::string("[\0a\0]\0\r\0\n\0k\0=\0v\0", 16), SettingsDamage::kOtherEncoding, 0},
        {"a 5 MB line", "[a]\r\nk=" + std::string(5u << 20, 'x') + "\r\nz=1", SettingsDamage::kLongLine, 2},
        {"cut in a header", gbk + "\r\n[站点序", SettingsDamage::kCutShort, 5},
        {"cut in a key", "[a]\r\nk=v\r\nlong_ke", SettingsDamage::kCutShort, 3},
        {"cut in a character", gbk + "\xD6", SettingsDamage::kCutShort, 4},
    };
    for (const Case& c : cases) {
        const SettingsCheck check = CheckSettingsBytes(c.bytes);
        EXPECT_EQ(check.damage, c.damage) << c.name;
        EXPECT_EQ(check.line, c.line) << c.name;
        EXPECT_EQ(static_cast<bool>(check), c.damage != SettingsDamage::kNone) << c.name;
        EXPECT_EQ(SettingsDamageText(check).empty(), c.damage == SettingsDamage::kNone) << c.name;
    }
}

// A window opened read-only keeps its edits in memory: nothing of them reaches the file or its byte files.
TEST(SettingsCheck, AReadOnlyStoreWritesNothing)
{
    kc::test::TempDir dir;
    const auto file = dir.File("Kestrune Courier.ini");
    const std::string bytes = "[a]\r\nk=v";
    ASSERT_TRUE(kc::test::WriteFileBytes(file, bytes));
    ConfigStore store;
    store.Open(file.string(), OpenMode::InMemory);
    store.SetReadOnly(true);
    store.SelectSection("a");
    EXPECT_TRUE(store.WriteText("k", "new"));
    EXPECT_EQ(store.ReadText("k"), "new");
    EXPECT_FALSE(store.Save());
    EXPECT_FALSE(store.WriteBytes("tree", "x"));
    store.Close();
    EXPECT_EQ(kc::test::ReadFileBytes(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "inibin"));
    // The same for the file on disk: the check reads it there.
    EXPECT_FALSE(CheckSettingsFileBytes(file));
    ASSERT_TRUE(kc::test::WriteFileBytes(file, std::string("\xFF\xFE[\0a\0]\0", 8)));
    EXPECT_EQ(CheckSettingsFileBytes(file).damage, SettingsDamage::kOtherEncoding);
}

} // namespace
