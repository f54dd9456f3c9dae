// The list buttons' core: goods links to ids, what a list file path switches on, and which lines of a list
// are paths to share or to spread over the sites.
#include "sites/list_sources.h"

#include "support/temp_dir.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

namespace {

using namespace kc::sites;

TEST(GoodsIdsFromLinks, TakesTheIdParameterOrTheLinesDigits)
{
    const struct {
        const char* text;
        const char* ids;
    } cases[] = {
        {"http://shop/goods.php?id=12&x=1\r\nhttp://shop/goods.php?cat=3&id=34\r\n56a", "12\r\n34\r\n56"},
        {"goods.php?id=78", "78"}, // no "&" after the id: up to the line's end
        {"a.php?x=1&id=9", "9"},
        {"a.php?id=&x=5", "5"}, // the first form is empty, the line's rest is not
        {"no digits here\nb1c2", "\r\n12"}, // a line without digits stays an empty line
        {"", ""},
        {"1\r2\n3", "1\r\n2\r\n3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoodsIdsFromLinks(c.text), c.ids) << c.text;
}

TEST(ApplyListPath, SetsTheSourceAndSwitchesItsListOn)
{
    for (int k = 0; k < kListKinds; ++k) {
        const auto kind = static_cast<ListKind>(k);
        SiteConfig site;
        site.keywordsMode = 2;
        site.goodsMode = 1;
        site.tailBlocks = true;
        ApplyListPath(site, kind, "/lists/a.txt");
        EXPECT_EQ(ListSourceOf(site, kind), "/lists/a.txt") << k;
        EXPECT_EQ(site.keywordsMode, kind == ListKind::kKeywords ? 0 : 2) << k;
        EXPECT_EQ(site.goodsMode, kind == ListKind::kGoods ? 0 : 1) << k;
        EXPECT_EQ(site.bodyInsert, kind == ListKind::kBodyKeywords) << k;
        EXPECT_EQ(site.tailInsert, kind == ListKind::kTailKeywords) << k;
        EXPECT_EQ(site.tailBlocks, kind != ListKind::kTailKeywords) << k;
        EXPECT_EQ(site.titleInsert, kind == ListKind::kTitleKeywords) << k;
        EXPECT_EQ(site.customTitles, kind == ListKind::kCustomTitles) << k;
    }
}

TEST(ListPathsTest, FirstTwoLinesDecideAndOnlyExistingPathsAreSpread)
{
    kc::test::TempDir dir;
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("a.txt"), "x"));
    ASSERT_TRUE(kc::test::WriteFileBytes(dir.File("b.txt"), "y"));
    const std::string a = kc::text::InternalPath(dir.File("a.txt"));
    const std::string b = kc::text::InternalPath(dir.File("b.txt"));
    const std::string folder = kc::text::InternalPath(dir.Path());
    const std::string missing = kc::text::InternalPath(dir.File("missing.txt"));

    const struct {
        std::string text;
        ListPaths paths;
    } cases[] = {
        {"word\r\n" + a, ListPaths::kNone}, {missing + "\r\n" + a, ListPaths::kNone}, {"", ListPaths::kNone},
        {a, ListPaths::kOne}, {a + "\r\nword\r\n" + b, ListPaths::kOne}, {a + "\r\n" + b, ListPaths::kSeveral},
        {folder + "\n" + a, ListPaths::kSeveral}, // a folder is a path too
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyListPaths(c.text), c.paths) << c.text;

    const std::string list = a + "\r\nword\r\n" + missing + "\r\n" + b + "\r\n" + a;
    EXPECT_EQ(PathsToSpread(list, 10), (std::vector<std::string>{a, b, a}));
    EXPECT_EQ(PathsToSpread(list, 2), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(PathsToSpread(list, 0).empty());
}

} // namespace
