// Random groups: the kinds of digits and letters, full width, the three character tables and their even use,
// traditional characters, the count rules and bounds, and the generator's groups, stop and limits.
#include "http/traditional_chinese.h"
#include "text/literal.h"
#include "tools/hanzi_tables.h"
#include "tools/random_text.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using kc::text::FromUtf8;
using namespace kc::tools;

// Splits text at each CRLF into the pieces between the separators, so "ab\r\ncd" gives {"ab",
// "cd"}. Empty text gives no lines at all, but text ending in CRLF gives a final empty line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

// The three flags go to RandomAlnum as they stand; allowed is written in sorted order so it can be
// compared with a std::set of kinds.
struct KindCase {
    bool digits, lower, upper;
    std::string allowed; // the kinds that must all appear, and nothing else: "d", "l", "u"
};

// Sorts an ASCII character into digit, lower or upper case, and gives '?' for anything else, such
// as a byte of a full-width form.
char KindOf(char c)
{
    if (c >= '0' && c <= '9')
        return 'd';
    if (c >= 'a' && c <= 'z')
        return 'l';
    if (c >= 'A' && c <= 'Z')
        return 'u';
    return '?';
}

TEST(RandomAlnum, DrawsExactlyTheAllowedKinds)
{
    // The last row asks for no kind at all, and the test expects upper case alone to be drawn
    // then.
    const KindCase cases[] = {
        {true, true, true, "dlu"},
        {true, true, false, "dl"},
        {true, false, true, "du"},
        {false, true, true, "lu"},
        {true, false, false, "d"},
        {false, true, false, "l"},
        {false, false, true, "u"},
        {false, false, false, "u"},
    };
    std::mt19937 random(7);
    for (const KindCase& c : cases) {
        // 600 characters make it all but certain that every allowed kind shows up at least once.
        const std::string group = RandomAlnum(random, 600, false, c.digits, c.lower, c.upper);
        ASSERT_EQ(group.size(), 600u);
        std::set<char> seen;
        for (char ch : group)
            seen.insert(KindOf(ch));
        // The set iterates in sorted order, so the kinds seen come out as "dlu", "dl" and so on,
        // which matches the allowed strings. The flags are streamed so a failure names its case.
        EXPECT_EQ(std::string(seen.begin(), seen.end()), c.allowed) << c.digits << c.lower << c.upper;
    }
}

TEST(RandomAlnum, WritesFullWidthFormsAsTwoByteCharacters)
{
    std::mt19937 random(3);
    const std::string group = RandomAlnum(random, 200, true, true, true, true);
    // Each full-width character takes two bytes, so 200 characters take 400 bytes.
    ASSERT_EQ(group.size(), 400u);
    for (size_t i = 0; i < group.size(); i += 2) {
        // Every character starts with the lead byte 0xA3, and its second byte is the ASCII code
        // plus 0x80. For example, '0' is 0x30, which gives 0xB0.
        ASSERT_EQ(static_cast<unsigned char>(group[i]), 0xA3u);
        const char ascii = static_cast<char>(static_cast<unsigned char>(group[i + 1]) - 0x80);
        EXPECT_NE(KindOf(ascii), '?') << i;
    }
    // The same characters as the converter writes U+FF10 to U+FF5A.
    EXPECT_EQ(FromUtf8("０Ａｚ"), "\xA3\xB0\xA3\xC1\xA3\xFA");
}

TEST(RandomGroups, CountsBelowOneMeanEightAndLargeCountsAreBounded)
{
    std::mt19937 random(1);
    // Zero and negative counts both become 8, counts up to the limit are kept, and a billion is
    // cut down to kMostGroupChars.
    const std::pair<int, size_t> cases[] = {{0, 8}, {-5, 8}, {1, 1}, {3, 3}, {1000000000, kMostGroupChars}};
    for (const auto& [n, expected] : cases) {
        EXPECT_EQ(RandomAlnum(random, n, false, true, false, false).size(), expected) << n;
        // Each Hanzi takes two bytes, so the byte size is twice the character count.
        EXPECT_EQ(RandomHanzi(random, n, 1, false).size(), 2 * expected) << n;
    }
}

TEST(HanziTables, HoldTheirCharactersInTheListsOrder)
{
    struct TableCase {
        int table;
        size_t characters;
        const char* begins;
        const char* ends;
    };
    // Table 7 is expected to give the same characters as table 0: the same size and the same start
    // and end.
    const TableCase cases[] = {
        {0, 498, "的一是在不了有和人这", "识适属圆包火住调满县局照参红细引听该铁价严"},
        {1, 2500, "一乙二十丁厂七卜人入", "灌蠢霸露囊罐"},
        {2, 1000, "匕刁丐歹戈夭仑讥冗邓", "髓蘸镶瓤矗"},
        {7, 498, "的一是", "价严"},
    };
    for (const TableCase& c : cases) {
        const std::string_view table = HanziTable(c.table);
        // Tables hold only two-byte characters, so their size in bytes is twice the character
        // count.
        EXPECT_EQ(table.size(), 2 * c.characters) << c.table;
        EXPECT_TRUE(table.starts_with(FromUtf8(c.begins))) << c.table;
        EXPECT_TRUE(table.ends_with(FromUtf8(c.ends))) << c.table;
    }
}

TEST(RandomHanzi, DrawsWholeCharactersOfTheTableEvenly)
{
    for (int table : {0, 1, 2}) {
        const std::string_view chars = HanziTable(table);
        std::set<std::string> members;
        for (size_t i = 0; i < chars.size(); i += 2)
            members.insert(std::string(chars.substr(i, 2)));
        std::mt19937 random(11);
        std::map<std::string, int> seen;
        // Makes about 200 draws per character of the table, so that uneven use would show.
        const int draws = static_cast<int>(members.size()) * 200;
        // Draws whole groups, so the total can run past draws by less than one group.
        for (int done = 0; done < draws; done += kMostGroupChars) {
            const std::string group = RandomHanzi(random, kMostGroupChars, table, false);
            for (size_t i = 0; i < group.size(); i += 2) {
                const std::string c = group.substr(i, 2);
                ASSERT_TRUE(members.count(c)) << table;
                ++seen[c];
            }
        }
        // About 200 draws each; the last character of the table as well as the first.
        EXPECT_EQ(seen.size(), members.size()) << table;
        // Checks the first and last characters of the table. Fewer than 140 of about 200 draws at
        // either edge would show that the edges are drawn less often than the rest.
        for (const std::string& c : {std::string(chars.substr(0, 2)), std::string(chars.substr(chars.size() - 2))})
            EXPECT_GT(seen[c], 140) << table;
    }
}

TEST(RandomHanzi, TraditionalMapsTheGroupItWouldHaveDrawn)
{
    // Two engines with the same seed draw the same simplified group.
    std::mt19937 plain(5);
    std::mt19937 traditional(5);
    const std::string simplified = RandomHanzi(plain, 400, 0, false);
    const std::string mapped = RandomHanzi(traditional, 400, 0, true);
    // The traditional group equals the conversion of the group drawn with the same seed, so asking
    // for traditional characters uses no extra random numbers.
    EXPECT_EQ(mapped, kc::http::ToTraditionalChinese(simplified));
    // Table 0 holds characters that conversion changes, so the traditional group must differ from
    // the simplified one.
    EXPECT_NE(mapped, simplified);
    EXPECT_EQ(kc::http::ToTraditionalChinese(FromUtf8("国")), FromUtf8("國"));
}

TEST(RandomTextEngine, ThreadsStartedTogetherDrawDifferently)
{
    unsigned first = 0;
    unsigned second = 0;
    // Each thread builds its own engine at about the same moment. Different first values show that
    // two engines made at once are seeded differently.
    std::thread a([&] { first = RandomTextEngine()(); });
    std::thread b([&] { second = RandomTextEngine()(); });
    a.join();
    b.join();
    EXPECT_NE(first, second);
}

// The request bounds and group count, the number of lines expected, and the shortest and longest
// line expected in bytes.
struct GeneratorCase {
    int low, high, groups;
    size_t lines;
    size_t shortest, longest;
};

TEST(GenerateRandomText, MakesTheGroupsAskedFor)
{
    // Covers bounds given in reverse order (low 5, high 3 behaves like 3 to 5), bounds at zero or
    // below (groups of 8), and group counts at zero or below (no text at all).
    const GeneratorCase cases[] = {
        {3, 5, 100, 100, 3, 5},
        {5, 3, 100, 100, 3, 5},
        {0, 0, 20, 20, 8, 8},
        {-4, -1, 20, 20, 8, 8},
        {1, 1, 1, 1, 1, 1},
        {3, 5, 0, 0, 0, 0},
        {3, 5, -3, 0, 0, 0},
    };
    for (const GeneratorCase& c : cases) {
        RandomTextRequest request;
        request.low = c.low;
        request.high = c.high;
        request.groups = c.groups;
        std::mt19937 random(2);
        // No stop callback is given, and the engine has a fixed seed.
        const RandomText result = GenerateRandomText(request, {}, &random);
        const std::vector<std::string> lines = Lines(result.text);
        ASSERT_EQ(lines.size(), c.lines) << c.low << " " << c.high << " " << c.groups;
        EXPECT_EQ(result.groups, static_cast<int>(c.lines));
        // An ordinary request sets none of the stop, full or shortened flags.
        EXPECT_FALSE(result.stopped || result.full || result.shortened);
        for (const std::string& line : lines) {
            EXPECT_GE(line.size(), c.shortest);
            EXPECT_LE(line.size(), c.longest);
        }
    }
}

TEST(GenerateRandomText, StopsAfterTheGroupDuringWhichTheStopCame)
{
    RandomTextRequest request;
    request.kind = RandomTextKind::kHanzi;
    request.groups = 1000;
    int asked = 0;
    // The callback says stop on its seventh call. The group being made at that call is still
    // finished, so exactly 7 groups come out.
    const RandomText result = GenerateRandomText(request, [&] { return ++asked == 7; });
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.groups, 7);
    EXPECT_EQ(Lines(result.text).size(), 7u);
}

TEST(GenerateRandomText, BoundsHugeCountsWithoutRunningOutOfMemory)
{
    RandomTextRequest request;
    request.low = 1000000000;
    request.high = 1000000000;
    request.groups = 1000000000;
    request.kind = RandomTextKind::kHanzi;
    // No engine is passed, so the generator uses its own.
    const RandomText result = GenerateRandomText(request);
    // A billion-character group is cut down (shortened), and a billion groups run into the byte
    // limit (full).
    EXPECT_TRUE(result.shortened);
    EXPECT_TRUE(result.full);
    EXPECT_LE(result.text.size(), kMostRandomTextBytes);
    const std::vector<std::string> lines = Lines(result.text);
    // The count of groups reported matches the lines actually written.
    EXPECT_EQ(static_cast<int>(lines.size()), result.groups);
    // The last group is still whole at kMostGroupChars Hanzi, so reaching the byte limit never
    // cuts a group in two.
    EXPECT_EQ(lines.back().size(), 2u * kMostGroupChars);
}

TEST(RandomTextMaker, SlicesJoinedAreTheTextMadeAtOnce)
{
    struct Case {
        int groups;
        int sliceGroups;
        size_t sliceBytes;
    };
    // The cases are 64-group slices, slices limited by 100 bytes, a single group, and no groups at
    // all.
    for (const Case& c : {Case{1000, 64, 1u << 20}, Case{1000, 1000000, 100}, Case{1, 10, 10}, Case{0, 10, 10}}) {
        RandomTextRequest request;
        request.groups = c.groups;
        std::mt19937 whole(5);
        // The whole text and the sliced text use engines with the same seed, so they must draw the
        // same groups.
        const RandomText atOnce = GenerateRandomText(request, {}, &whole);
        std::mt19937 sliced(5);
        RandomTextMaker maker(request, &sliced);
        std::string joined;
        while (!maker.Done()) {
            // A slice carries no CRLF between itself and the previous slice, so the join below
            // puts one back.
            const std::string slice = maker.MakeMore(c.sliceGroups, c.sliceBytes);
            ASSERT_FALSE(slice.empty());
            // A slice stops at its group count, or at the first group that takes it to its byte count.
            EXPECT_LE(static_cast<int>(Lines(slice).size()), c.sliceGroups);
            // A slice may pass its byte count by a separator and by part of the group that crosses
            // the limit, and by no more than that.
            EXPECT_LT(slice.size(), c.sliceBytes + 2 + 5);
            joined += (joined.empty() ? "" : "\r\n") + slice;
        }
        EXPECT_EQ(joined, atOnce.text) << c.groups;
        // Progress counts every group made over all the slices.
        EXPECT_EQ(maker.Progress().groups, c.groups);
        // Once the maker is done, asking for more gives empty text.
        EXPECT_TRUE(maker.MakeMore(10, 10).empty());
    }
}

} // namespace
