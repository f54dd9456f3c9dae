// The captcha, pinyin and random-text commands as processes: what they print, what they change, and their
// exit status for each outcome.
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kc::text::FromUtf8;

using Result = kc::test::CourierResult;
using kc::test::RunCourier;

// Keeps only lines that end in '\n': 'a\nb\n' gives {"a", "b"} while 'a\nb' gives {"a"}, so a
// missing last line end makes a count check fail.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The controller file with the captcha flag at 1 and at 0; only the digit differs, so comparing
// bytes shows which way the command set it.
const char* const kOn = "<?php\n$is_vertify = 1; // 默认开启验证码\n";
const char* const kOff = "<?php\n$is_vertify = 0; // 默认开启验证码\n";

class CaptchaCommand : public ::testing::Test {
protected:
    // Creates <name>/application/admin/controller/Admin.php under the temp folder with the flag
    // on, one site for the command to find under Dir().
    fs::path Site(const std::string& name)
    {
        const fs::path file = m_dir.Path() / name / "application/admin/controller/Admin.php";
        fs::create_directories(file.parent_path());
        kc::test::WriteFileBytes(file, kOn);
        return file;
    }
    std::string Dir() const { return m_dir.Path().string(); }

    kc::test::TempDir m_dir;
};

TEST_F(CaptchaCommand, ListsTheFilesItChangedAndCountsTheOnesAlreadyDone)
{
    const fs::path one = Site("一号站");
    const fs::path two = Site("two");
    // Both sites start with the flag on, so both are changed and listed; byte order puts 'two'
    // first, since 't' is 0x74 and the UTF-8 bytes of 一 start at 0xE4.
    Result result = RunCourier({"captcha", "off", Dir()});
    EXPECT_EQ(result.status, 0) << result.err;
    // In name order, by the bytes of the names.
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{two.string(), one.string(), "验证码已关闭：2 个文件"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(kc::test::ReadFileBytes(one), kOff);

    // Running again changes and lists nothing, yet still counts both files as off.
    result = RunCourier({"captcha", "off", Dir()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "验证码已关闭：2 个文件\n");

    // on sets the flag back, so the file is kOn again.
    result = RunCourier({"captcha", "on", Dir()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(kc::test::ReadFileBytes(two), kOn);
}

TEST_F(CaptchaCommand, NamesAFileItCouldNotWriteAndFails)
{
    const fs::path locked = Site("a");
    const fs::path fine = Site("b");
    // Owner read only, so writing fails; the other site is still changed, the status becomes 1,
    // and the locked file keeps its bytes.
    fs::permissions(locked, fs::perms::owner_read);
    const Result result = RunCourier({"captcha", "off", Dir()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Lines(result.out), (std::vector<std::string>{fine.string(), "验证码已关闭：1 个文件"}));
    EXPECT_EQ(result.err, "kestrune-courier captcha: " + locked.string() + "：文件只读，未修改\n");
    EXPECT_EQ(kc::test::ReadFileBytes(locked), kOn);
}

TEST_F(CaptchaCommand, RefusesUnusableInput)
{
    // No action, no folder, an unknown action, an extra argument, an unknown option, a missing
    // folder and an empty folder name.
    const std::vector<std::vector<std::string>> cases = {
        {"captcha"},
        {"captcha", "off"},
        {"captcha", "sideways", Dir()},
        {"captcha", "off", Dir(), "extra"},
        {"captcha", "--quiet", "off", Dir()},
        {"captcha", "off", (m_dir.Path() / "missing").string()},
        {"captcha", "on", ""},
    };
    for (const std::vector<std::string>& args : cases) {
        const Result result = RunCourier(args);
        EXPECT_EQ(result.status, 2) << args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
    // Asking for help is not an error.
    EXPECT_EQ(RunCourier({"captcha", "--help"}).status, 0);
}

// One pinyin run: the arguments after 'pinyin', standard input if any, the expected status and the
// exact standard output.
struct PinyinCase {
    std::vector<std::string> args;
    std::optional<std::string> input;
    int status;
    std::string out;
};

TEST(PinyinCommand, ConvertsTheTextOrStandardInput)
{
    // Text given as an argument comes out as one line with a newline added, while standard input
    // keeps its own line ends: '中国' from stdin prints 'zhong guo' with no newline, and CR LF
    // becomes LF.
    const PinyinCase cases[] = {
        {{"中国abc人"}, {}, 0, "zhong guo abc ren\n"}, {{"--case", "first", "中国abc人"}, {}, 0, "Zhong guo abc ren\n"},
        {{"--case", "each", "中国abc人"}, {}, 0, "Zhong Guo abc Ren\n"},
        {{"--case", "upper", "--initials", "中国人"}, {}, 0, "Z G R\n"},
        {{"--initials", "中国abc人"}, {}, 0, "z g abc r\n"},
        {{"--letters-only", "--keep-spaces", "中国1"}, {}, 0, "zhong guo \n"},
        {{"--letters-only", "中国1"}, {}, 0, "zhongguo\n"}, {{"中，国"}, {}, 0, "zhong ， guo\n"},
        {{"--", "-中"}, {}, 0, "- zhong\n"}, {{"--case", "first"}, "中国\r\n人\n", 0, "Zhong guo\nren\n"},
        {{"-"}, "中国", 0, "zhong guo"}, {{"--letters-only", "--keep-newlines"}, "中国1\n人", 0, "zhongguo\nren"},
        {{}, "", 0, ""}, {{"--case", "title", "中"}, {}, 2, ""}, {{"--keep-spaces", "中"}, {}, 2, ""},
        {{"中", "国"}, {}, 2, ""}, {{"--bold", "中"}, {}, 2, ""},
        // Words read polyphones, traditional characters read as simplified; --first-reading reads as before.
        {{"重庆银行 繁體字"}, {}, 0, "chong qing yin hang   fan ti zi\n"},
        {{"--first-reading", "重庆银行"}, {}, 0, "zhong qing yin xing\n"},
        {{}, "\xD6\xD0\xB9\xFA", 2, ""}, // GBK bytes, not UTF-8
    };
    for (const PinyinCase& c : cases) {
        std::vector<std::string> args{"pinyin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // A case without input still gets empty standard input, so the child never waits for input
        // that will not come.
        const Result result = RunCourier(args, c.input ? c.input : std::optional<std::string>(""));
        EXPECT_EQ(result.status, c.status) << (c.args.empty() ? "" : c.args.back()) << result.err;
        EXPECT_EQ(result.out, c.out) << (c.args.empty() ? "" : c.args.back());
        // Standard error is empty exactly when the status is 0.
        EXPECT_EQ(result.err.empty(), c.status == 0) << result.err;
    }
}

TEST(PinyinCommand, ConvertsTenMegabytesOfMixedText)
{
    std::string input;
    // Repeats a line of Han characters, ASCII, a full-width comma, an emoji and 啰 until the input
    // reaches 10u << 20 = 10,485,760 bytes.
    while (input.size() < (10u << 20))
        input += "中国abc人，😀 啰\n";
    const Result result = RunCourier({"pinyin"}, input);
    ASSERT_EQ(result.status, 0) << result.err;
    const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
    // One output line for each input line.
    EXPECT_EQ(static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n')), lines);
    // The comma, the emoji and 啰 come out as they went in.
    EXPECT_EQ(Lines(result.out).front(), "zhong guo abc ren ，😀 啰");
}

TEST(RandomTextCommand, WritesTheGroupsAskedFor)
{
    // Five groups of exactly four characters, all digits.
    Result result = RunCourier({"random-text", "alnum", "--digits", "--min", "4", "--max", "4", "--groups", "5"});
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines)
        EXPECT_TRUE(line.size() == 4 && line.find_first_not_of("0123456789") == std::string::npos) << line;

    result = RunCourier({"random-text", "hanzi", "--table", "2", "--min", "2", "--max", "2", "--groups", "3"});
    EXPECT_EQ(result.status, 0);
    lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(FromUtf8(line).size(), 4u) << line;

    result
        = RunCourier({"random-text", "alnum", "--full-width", "--upper", "--min", "1", "--max", "1", "--groups", "1"});
    // Only the first internal byte of the single full-width character is checked.
    EXPECT_EQ(FromUtf8(Lines(result.out).at(0)).substr(0, 1), "\xA3");

    // A negative group count prints nothing and still exits 0.
    result = RunCourier({"random-text", "alnum", "--groups", "-3"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
}

TEST(RandomTextCommand, BoundsHugeCountsWithAMessage)
{
    // A billion characters in each of a billion groups is bounded: two lines on standard error,
    // output under (16u << 20) * 3 / 2 = 25,165,824 bytes, and the first line cut to 2000 internal
    // bytes.
    const Result result
        = RunCourier({"random-text", "hanzi", "--min", "1000000000", "--max", "1000000000", "--groups", "1000000000"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Lines(result.err).size(), 2u) << result.err;
    EXPECT_LT(result.out.size(), (16u << 20) * 3 / 2); // 16 MB of GBK is at most 24 MB of UTF-8
    const std::vector<std::string> lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(FromUtf8(lines.front()).size(), 2000u);
}

TEST(RandomTextCommand, RefusesUnusableInput)
{
    // No kind, an unknown kind, a table for alnum, digits for hanzi, an unknown table, a group
    // count that is not a number, and --min without its value.
    const std::vector<std::vector<std::string>> cases = {
        {"random-text"},
        {"random-text", "words"},
        {"random-text", "alnum", "--table", "1"},
        {"random-text", "hanzi", "--digits"},
        {"random-text", "hanzi", "--table", "3"},
        {"random-text", "alnum", "--groups", "ten"},
        {"random-text", "alnum", "--min"},
    };
    for (const std::vector<std::string>& args : cases) {
        const Result result = RunCourier(args);
        EXPECT_EQ(result.status, 2) << args.back();
        // Each refusal exits 2 with one line on standard error.
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    }
}

} // namespace
