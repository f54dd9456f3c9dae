// Tests of the list-text helpers: lines of any system, boundary-aware splitting, trimming, list files.
#include "articles/text_list.h"

#include "articles_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace kc::articles;
using kc::articles::test::G;
using kc::articles::test::Gs;
using kc::articles::test::PathOf;

struct SplitCase {
    const char* name;
    std::string text;
    std::string separator; // empty: SplitLines
    std::vector<std::string> expected;
};

class SplitTest : public testing::TestWithParam<SplitCase> { };

TEST_P(SplitTest, Pieces)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.separator.empty() ? SplitLines(c.text) : SplitAt(c.text, c.separator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitTest,
    testing::Values(SplitCase{"EmptyTextHasNoLine", "", "", {}}, SplitCase{"CrLfLines", "a\r\nb", "", {"a", "b"}},
        SplitCase{"BreakAtTheEndAddsNoLine", "a\r\nb\r\n", "", {"a", "b"}},
        SplitCase{"EmptyLinesBetweenStay", "a\r\n\r\nb", "", {"a", "", "b"}},
        SplitCase{"OnlyABreakIsOneEmptyLine", "\r\n", "", {""}},
        SplitCase{"LfAndCrLinesToo", "a\nb\rc\r\nd", "", {"a", "b", "c", "d"}},
        SplitCase{"LfCrIsTwoBreaks", "a\n\rb", "", {"a", "", "b"}}, SplitCase{"AtComma", "a,,b,", ",", {"a", "", "b"}},
        // The character 81 7C hex ends in the byte of "|": the filter splits only at real bars.
        SplitCase{"BarInsideACharacterIsNoSeparator", "*.txt|\x81\x7C.htm", "|", {"*.txt", "\x81\x7C.htm"}},
        SplitCase{"LongSeparator", "a[fg]b", "[fg]", {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimSpaces, BothEndsOfEveryKindOfSpace)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {" \t a b \r\n", "a b"},
        {G("　　标题　"), G("标题")},
        // 啊 ends in A1 hex, the byte of a full-width space: it stays whole.
        {G("啊　"), G("啊")},
        {G("　\t "), ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrimSpaces(c.text), c.expected) << c.text;
}

TEST(ListFile, ExistingPathsAndTheirLines)
{
    kc::test::TempDir dir;
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("k.txt"), G("一\r\n二\n三\r\n")));
    const std::string path = kc::articles::test::PathOf(dir.File("k.txt"));
    EXPECT_TRUE(NamesExistingPath(path));
    // A folder is no list file: named alone it is a list of that one line (a folder of article blocks).
    EXPECT_FALSE(NamesExistingPath(kc::articles::test::PathOf(dir.Path())));
    EXPECT_FALSE(NamesExistingPath(kc::articles::test::PathOf(dir.File("missing.txt"))));
    EXPECT_FALSE(NamesExistingPath(path + "\r\n" + path));
    EXPECT_FALSE(NamesExistingPath(""));
    EXPECT_EQ(ReadListFile(path), Gs({"一", "二", "三"}));
    EXPECT_TRUE(ReadListFile(kc::articles::test::PathOf(dir.File("missing.txt"))).empty());
}

// A list file is read in the encoding its editor saved it in, and a list written back over it (the titles left
// after a run) keeps that encoding, its mark and its line breaks.
TEST(ListFile, ReadAndWrittenBackInTheFilesOwnFormat)
{
    const std::string utf8 = "一\n二\n三\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string after; // the file once "二" and "三" are written back
    } files[] = {
        {"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF一\r\n二\r\n三\r\n", "\xEF\xBB\xBF二\r\n三\r\n"},
        {"UTF-8 without a mark, LF", utf8, "二\n三\n"},
        {"GBK, CR LF, no last break", G("一\r\n二\r\n三"), G("二\r\n三")},
        {"UTF-16LE with its mark", "\xFF\xFE" + kc::text::ConvertCharset("一\r\n二\r\n三", "UTF-8", "UTF-16LE"),
            "\xFF\xFE" + kc::text::ConvertCharset("二\r\n三", "UTF-8", "UTF-16LE")},
        {"ASCII, CR breaks", "1\r2\r3\r", "2\r3\r"},
        {"mixed breaks, mostly LF", "一\r\n二\n三\n", "二\n三\n"},
    };
    for (const auto& file : files) {
        kc::test::TempDir dir;
        const std::string path = PathOf(dir.File("list.txt"));
        ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("list.txt"), file.bytes));
        kc::text::TextFileFormat format;
        const std::vector<std::string> lines = ReadListFile(path, &format);
        if (file.bytes.starts_with("1"))
            EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"})) << file.what;
        else
            EXPECT_EQ(lines, Gs({"一", "二", "三"})) << file.what;
        EXPECT_TRUE(WriteListFile(path, lines[1] + "\r\n" + lines[2], format)) << file.what;
        EXPECT_EQ(kc::test::ReadFileBytes(dir.File("list.txt")), file.after) << file.what;
    }
}

} // namespace
