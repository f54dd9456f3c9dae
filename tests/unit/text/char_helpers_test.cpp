// Counting and cutting internal text by characters.
#include "text/char_helpers.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace kc::text;

// Converts a UTF-8 literal to GB18030 bytes, so cases stay readable while the helpers get GB18030
// input.
std::string G(const char* utf8)
{
    return ConvertCharset(utf8, "UTF-8", "GB18030");
}

struct CountCase {
    std::string text;
    // Line-break mode, as the cases fix it: 0 counts no CR or LF, 1 counts a CR LF pair as one
    // character, and 2 counts CR and LF apart.
    int lineBreaks;
    int expected;
    const char* what;
    // Lets gtest print the label instead of a byte dump when a case fails.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }
};

class CharCountCases : public ::testing::TestWithParam<CountCase> { };

TEST_P(CharCountCases, Counts)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(CharCount(c.text, c.lineBreaks), c.expected);
}

// Traced on "中文\r\n": two characters plus the pair give 3 in mode 1, 4 in mode 2 and 2 in mode 0.
// Only CR followed by LF pairs up, so "\n\r" is two breaks. A lead byte cut off at the end still
// counts as one character.
INSTANTIATE_TEST_SUITE_P(LineBreakModes, CharCountCases,
    ::testing::Values(CountCase{G("中文\r\n"), 1, 3, "CR LF is one"}, CountCase{G("中文\r\n"), 0, 2, "not counted"},
        CountCase{G("中文\r\n"), 2, 4, "each counted"}, CountCase{"a\rb\nc", 1, 5, "lone CR and LF count one each"},
        CountCase{"\n\r", 1, 2, "LF CR is two breaks"}, CountCase{G("a😀b"), 1, 3, "four-byte sequence is one"},
        CountCase{"", 1, 0, "empty"}, CountCase{"a\xD6", 1, 2, "truncated lead byte"}));

struct CutCase {
    std::string text;
    // Positive n takes that many characters, from the start for CharLeft and from the end for
    // CharRight. Negative n takes all but that many, and zero takes none.
    int n;
    int lineBreaks;
    std::string left;
    std::string right;
    const char* what;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.what; }
};

class CharCutCases : public ::testing::TestWithParam<CutCase> { };

TEST_P(CharCutCases, LeftAndRight)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(CharLeft(c.text, c.n, c.lineBreaks), c.left);
    EXPECT_EQ(CharRight(c.text, c.n, c.lineBreaks), c.right);
}

// Traced on "ab\r\ncd" with n 3: mode 1 makes CR LF the third character, so the left part ends
// after LF. Mode 2 makes CR the third, which splits the pair. Mode 0 skips both breaks, so c is
// the third and the breaks ride along inside.
INSTANTIATE_TEST_SUITE_P(Cuts, CharCutCases,
    ::testing::Values(CutCase{G("中文字"), 1, 1, G("中"), G("字"), "one"},
        CutCase{G("中文字"), -1, 1, G("中文"), G("文字"), "all but one"},
        CutCase{G("中文字"), -3, 1, "", "", "all but all"}, CutCase{G("中文字"), 0, 1, "", "", "zero"},
        CutCase{G("中文字"), 3, 1, G("中文字"), G("中文字"), "exactly all"},
        CutCase{G("中文字"), 9, 1, G("中文字"), G("中文字"), "more than all"},
        CutCase{G("a😀b"), 2, 1, G("a😀"), G("😀b"), "four-byte sequence never cut"},
        CutCase{"ab\r\ncd", 3, 1, "ab\r\n", "\r\ncd", "CR LF taken whole"},
        CutCase{"ab\r\ncd", 3, 2, "ab\r", "\ncd", "CR and LF apart"},
        CutCase{"ab\r\ncd", 3, 0, "ab\r\nc", "b\r\ncd", "uncounted breaks stay inside"},
        CutCase{"\r\nab\r\n", 1, 0, "\r\na", "b\r\n", "uncounted breaks at the ends"},
        // 誠 (D5 5C) then "a": walking backwards byte by byte would take 5C for a character of its own.
        CutCase{"x\xD5\x5C"
                "a",
            -1, 1, "x\xD5\x5C",
            "\xD5\x5C"
            "a",
            "GBK trail byte in ASCII range"}));

// Files of internal text (the log, the address files, file names) take only whole characters.
TEST(ValidInternalText, KeepsCharactersAndMarksStrayBytes)
{
    const struct {
        std::string text;
        std::string expected;
        const char* what;
    } cases[] = {
        {G("标题a😀"), G("标题a😀"), "ASCII, two- and four-byte characters stay"},
        {"", "", "empty"},
        // UTF-8 "一" read as GBK: E4B8 is a character, 80 none.
        {"\xE4\xB8\x80", "\xE4\xB8?", "a lone 80 hex"},
        {"a\xFF"
         "b",
            "a?b", "FF hex"},
        {"a\xD6", "a?", "a lead byte at the end"},
        {"\xD6\x0A", "?\x0A", "a lead byte before a line break"},
        {"\x81\x30\x81", "?0?", "a broken four-byte sequence: its digit stays a digit"},
    };
    // Each stray byte becomes one '?'. A byte that cannot continue the lead before it is read
    // again on its own, so "\xD6\x0A" keeps its line break.
    for (const auto& c : cases)
        EXPECT_EQ(ValidInternalText(c.text), c.expected) << c.what;
}

} // namespace
