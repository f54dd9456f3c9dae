// The user's text files: which encoding each kind of file is read in, and that writing the text back in the
// format it was read in gives the file's own bytes.
#include "text/user_text.h"

#include "support/temp_dir.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace kc::text;

std::string G(const char* utf8)
{
    return ConvertCharset(utf8, "UTF-8", "GB18030");
}

std::string Utf16(const char* utf8, const char* charset)
{
    return ConvertCharset(utf8, "UTF-8", charset);
}

struct FileCase {
    const char* what;
    std::string bytes;
    std::string text; // internal text
    TextFileFormat format;
    bool sameBytesBack = true; // a file of one kind of line break comes back byte for byte
    friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.what; }
};

TextFileFormat Format(int encoding, bool mark, const char* lineBreak, bool breakAtEnd)
{
    return TextFileFormat{encoding, mark, lineBreak, breakAtEnd};
}

class UserTextFiles : public ::testing::TestWithParam<FileCase> { };

TEST_P(UserTextFiles, ReadInTheirEncodingAndWrittenBackAsTheyWere)
{
    const FileCase& c = GetParam();
    TextFileFormat format;
    EXPECT_EQ(ReadUserText(c.bytes, &format), c.text);
    EXPECT_EQ(format, c.format);
    if (c.sameBytesBack) {
        EXPECT_EQ(UserTextBytes(c.text, format), c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UserTextFiles,
    ::testing::Values(FileCase{"UTF-8 with its mark", "\xEF\xBB\xBF" + std::string("标题一\r\n标题二\r\n"),
                          G("标题一\r\n标题二\r\n"), Format(kEncodingUtf8, true, "\r\n", true)},
        FileCase{"UTF-8 without a mark, LF breaks", "标题一\n标题二", G("标题一\n标题二"),
            Format(kEncodingUtf8, false, "\n", false)},
        FileCase{
            "GBK", G("标题一\r\n标题二\r\n"), G("标题一\r\n标题二\r\n"), Format(kEncodingGbk, false, "\r\n", true)},
        FileCase{"UTF-16LE with its mark", "\xFF\xFE" + Utf16("新品\r\n春装\r\n", "UTF-16LE"), G("新品\r\n春装\r\n"),
            Format(kEncodingUtf16Le, true, "\r\n", true)},
        FileCase{"UTF-16BE with its mark", "\xFE\xFF" + Utf16("新品\n春装", "UTF-16BE"), G("新品\n春装"),
            Format(kEncodingUtf16Be, true, "\n", false)},
        FileCase{"plain ASCII", "alpha\nbeta\n", "alpha\nbeta\n", Format(kEncodingGbk, false, "\n", true)},
        // 一些 in GBK (D2BB D0A9) is well-formed UTF-8 on its own; the next line is not, so the file is GBK.
        FileCase{"GBK whose short word is valid UTF-8", G("一些\r\n新品\r\n"), G("一些\r\n新品\r\n"),
            Format(kEncodingGbk, false, "\r\n", true)},
        // 联通 in GBK (C1AA CDA8) passes the loose UTF-8 test of article files, but C1 AA is no UTF-8.
        FileCase{
            "GBK in overlong-looking pairs", G("联通\r\n"), G("联通\r\n"), Format(kEncodingGbk, false, "\r\n", true)},
        // Two GBK characters that are UTF-8 through and through cannot be told apart: read as UTF-8, the file
        // still comes back byte for byte.
        FileCase{"GBK that is all valid UTF-8", G("一些"), ConvertCharset(G("一些"), "UTF-8", "GB18030"),
            Format(kEncodingUtf8, false, "\r\n", false)},
        FileCase{"UTF-8 with a four-byte character", "新品🎉\n", G("新品🎉\n"), Format(kEncodingUtf8, false, "\n", true)},
        FileCase{"mixed line breaks: the most common wins", "a\r\nb\nc\nd\r", "a\r\nb\nc\nd\r",
            Format(kEncodingGbk, false, "\n", true), false},
        FileCase{"a tie goes to the first break", G("甲\r乙\r\n丙"), G("甲\r乙\r\n丙"),
            Format(kEncodingGbk, false, "\r", false), false},
        FileCase{"nothing but a mark", "\xEF\xBB\xBF", "", Format(kEncodingUtf8, true, "\r\n", false)},
        FileCase{"empty", "", "", Format(kEncodingGbk, false, "\r\n", false)},
        FileCase{"text ends at a zero byte", std::string("ab\0cd", 5), "ab", Format(kEncodingGbk, false, "\r\n", false),
            false}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return "Case" + std::to_string(info.index); });

TEST(UserTextBytes, LinesWrittenWithTheFilesBreaksAndMark)
{
    // The write-back joins its lines with CR LF; the file gets its own breaks, its mark and its last break.
    EXPECT_EQ(UserTextBytes(G("一\r\n二"), Format(kEncodingUtf8, true, "\n", true)), "\xEF\xBB\xBF一\n二\n");
    EXPECT_EQ(UserTextBytes(G("一\r\n二\r\n"), Format(kEncodingGbk, false, "\r", true)), G("一\r二\r"));
    // Every title used: the file is emptied but keeps its mark.
    EXPECT_EQ(UserTextBytes("", Format(kEncodingUtf8, true, "\n", true)), "\xEF\xBB\xBF");
    EXPECT_EQ(
        UserTextBytes(G("一"), Format(kEncodingUtf16Le, true, "\r\n", false)), "\xFF\xFE" + Utf16("一", "UTF-16LE"));
}

TEST(ReadUserTextFile, ReadsRegularFilesOnly)
{
    kc::test::TempDir dir;
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("t.txt"), "标题\n"));
    std::string text = "old";
    TextFileFormat format;
    EXPECT_EQ(ReadUserTextFile(InternalPath(dir.File("t.txt")), text, &format), RegularFile::kRead);
    EXPECT_EQ(text, G("标题\n"));
    EXPECT_EQ(format.encoding, kEncodingUtf8);
    EXPECT_EQ(ReadUserTextFile(InternalPath(dir.File("missing.txt")), text), RegularFile::kUnreadable);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadUserTextFile(InternalPath(dir.Path()), text), RegularFile::kNotRegular);
    EXPECT_EQ(ReadUserTextFile(InternalPath(dir.File("t.txt")), text, nullptr, 3), RegularFile::kTooLarge);
}

} // namespace
