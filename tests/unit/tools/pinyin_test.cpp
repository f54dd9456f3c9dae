// Chinese text to pinyin: the reading table, the four case modes, first letters, where separators go, lines,
// characters without a reading, and the letters-only filter.
#include "text/literal.h"
#include "tools/pinyin.h"
#include "tools/pinyin_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kc::text::FromUtf8;
using kc::text::ToUtf8;
using kc::tools::ToPinyin;

std::string Pinyin(const char* utf8, int mode, bool initials = false)
{
    return ToUtf8(ToPinyin(FromUtf8(utf8), mode, initials, " "));
}

struct ReadingCase {
    const char* gbk; // two bytes
    const char* reading;
};

TEST(PinyinTable, ReadsTheCornersOfTheRangeAndNothingOutsideIt)
{
    const ReadingCase cases[] = {
        {"\xB0\xA1", "a"}, // 啊, the first cell
        {"\xD6\xD0", "zhong"}, // 中
        {"\xB9\xFA", "guo"}, // 国
        {"\xC2\xCC", "lv"}, // 绿: u with diaeresis is v
        {"\xC5\xAE", "nv"}, // 女
        {"\xC2\xD4", "lve"}, // 略
        {"\xC5\xB0", "nve"}, // 虐
        {"\xD7\xF9", "zuo"}, // 座, the last of level 1
        {"\xD8\xA1", "chu"}, // 亍, the first of level 2
        {"\xF7\xFE", "zha"}, // 齄, the last cell
        {"\xD7\xFA", ""}, // an empty cell of the range
        {"\xA3\xAC", ""}, // the full-width comma
        {"\xAF\xA1", ""}, // below the range
        {"\xF8\xA1", ""}, // above it
        {"\x86\xAA", ""}, // 啰: GBK, not GB2312
    };
    for (const ReadingCase& c : cases) {
        EXPECT_EQ(kc::tools::PinyinReading(c.gbk), c.reading) << c.reading;
    }
}

TEST(PinyinTable, EveryCharacterOfTheRangeHasALetterReading)
{
    int characters = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const std::string_view reading
                = kc::tools::Gb2312Reading(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (lead == 0xD7 && trail >= 0xFA) {
                EXPECT_TRUE(reading.empty());
                continue;
            }
            ASSERT_FALSE(reading.empty()) << std::hex << lead << trail;
            for (char c : reading)
                ASSERT_TRUE(c >= 'a' && c <= 'z') << reading;
            ++characters;
        }
    }
    EXPECT_EQ(characters, 6763);
}

struct ModeCase {
    const char* input;
    int mode;
    bool initials;
    const char* expected;
};

TEST(ToPinyin, CaseModesFirstLettersAndSeparators)
{
    using namespace kc::tools;
    const ModeCase cases[] = {
        {"中国", kPinyinLower, false, "zhong guo"},
        {"中国abc人", kPinyinLower, false, "zhong guo abc ren"},
        {"中国abc人", kPinyinFirstCapital, false, "Zhong guo abc ren"},
        {"中国abc人", kPinyinEachCapital, false, "Zhong Guo abc Ren"},
        {"中国abc人", kPinyinUpper, false, "ZHONG GUO abc REN"},
        {"中国abc人", kPinyinLower, true, "z g abc r"},
        {"中国abc人", kPinyinFirstCapital, true, "Z g abc r"},
        {"中国人", kPinyinUpper, true, "Z G R"},
        {"中，国", kPinyinLower, false, "zhong ， guo"},
        {"中国1", kPinyinLower, false, "zhong guo 1"},
        // A neighbour without a reading gets a separator on the converted side only.
        {"a中 国b", kPinyinLower, false, "a zhong   guo b"},
        {"abc", kPinyinLower, false, "abc"},
        {"", kPinyinLower, false, ""},
        // Characters outside GB2312 pass whole, a four-byte one included.
        {"啰中😀", kPinyinLower, false, "啰 zhong 😀"},
        {"中国", kPinyinNone, false, ""},
        {"中国", 5, false, ""},
        {"中国", -1, false, ""},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(Pinyin(c.input, c.mode, c.initials), c.expected) << c.input << " mode " << c.mode;
    }
}

TEST(ToPinyin, KeepsLinesAndCapitalisesOnlyTheFirstReadingOfTheText)
{
    using namespace kc::tools;
    const ModeCase cases[] = {
        {"中国\r\n人", kPinyinFirstCapital, false, "Zhong guo\r\nren"},
        {"中国\n人", kPinyinFirstCapital, false, "Zhong guo\r\nren"},
        {"中\r国", kPinyinLower, false, "zhong\r\nguo"},
        {"中国\r\n", kPinyinLower, false, "zhong guo\r\n"},
        {"\r\n\r\n中", kPinyinEachCapital, false, "\r\n\r\nZhong"},
        {"ab\r\n中", kPinyinLower, false, "ab\r\nzhong"},
        // The first reading of the text, not of the first line that has text.
        {"abc\r\n中国", kPinyinFirstCapital, false, "abc\r\nZhong guo"},
    };
    for (const ModeCase& c : cases) {
        EXPECT_EQ(Pinyin(c.input, c.mode, c.initials), c.expected) << c.input;
    }
}

TEST(ToPinyin, TakesAnySeparatorAndNeverCutsADamagedCharacter)
{
    EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("中国abc"), kc::tools::kPinyinLower, false, "-")), "zhong-guo-abc");
    EXPECT_EQ(ToUtf8(ToPinyin(FromUtf8("中国"), kc::tools::kPinyinLower, false, "")), "zhongguo");
    // A lead byte at the very end stands alone and is copied.
    EXPECT_EQ(ToPinyin(FromUtf8("中") + "\xB0", kc::tools::kPinyinLower, false, " "), "zhong \xB0");
}

struct FilterCase {
    const char* input;
    bool spaces;
    bool breaks;
    const char* expected;
};

TEST(KeepLettersOnly, KeepsLettersAndWhatIsAskedFor)
{
    const FilterCase cases[] = {
        {"zhong guo 1", true, false, "zhong guo "},
        {"zhong guo 1", false, false, "zhongguo"},
        {"Zhong guo\r\nren!", false, true, "Zhongguo\r\nren"},
        {"Zhong guo\r\nren!", true, false, "Zhong guoren"},
        {"a，b", true, true, "ab"},
        // 夾 is 8A 41 in GBK: its second byte is an "A" but belongs to the character.
        {"x夾y", false, false, "xy"},
        {"x😀y", false, false, "xy"},
    };
    for (const FilterCase& c : cases) {
        EXPECT_EQ(ToUtf8(kc::tools::KeepLettersOnly(FromUtf8(c.input), c.spaces, c.breaks)), c.expected) << c.input;
    }
}

} // namespace
