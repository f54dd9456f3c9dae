// Where a WordPress site's API is and how its answers read: the Link header, both forms of the REST root, JSON
// strings decoded, the category tree's order.
#include "wordpress/wp_categories.h"
#include "wordpress/wp_json.h"
#include "wordpress/wp_login.h"
#include "wordpress/wp_pictures.h"
#include "wordpress/wp_site.h"

#include "text/literal.h"

#include <gtest/gtest.h>

namespace kc::wordpress {
namespace {

TEST(WordPressSite, TheRestRootAndItsRoutes)
{
    EXPECT_EQ(RestRootOfLinkHeader("<http://h:8091/wp-json/>; rel=\"https://api.w.org/\""), "http://h:8091/wp-json/");
    EXPECT_EQ(RestRootOfLinkHeader("<http://h/?p=2>; rel=shortlink, <http://h/index.php?rest_route=/>; "
                                   "rel=\"https://api.w.org/\""),
        "http://h/index.php?rest_route=/");
    EXPECT_EQ(RestRootOfLinkHeader("<http://h/x>; rel=\"alternate\""), "");
    EXPECT_EQ(RestRootOfLinkHeader(""), "");

    // Each row gives a root, a route and a query, plus the exact address RestAddress must build
    // from them.
    struct Case {
        const char* root;
        const char* route;
        const char* query;
        const char* address;
    } cases[] = {
        {"http://h/wp-json/", "/wp/v2/posts", "per_page=5", "http://h/wp-json/wp/v2/posts?per_page=5"},
        {"http://h/wp-json/", "", "", "http://h/wp-json/"},
        {"http://h/index.php?rest_route=/", "/wp/v2/posts", "per_page=5",
            "http://h/index.php?rest_route=/wp/v2/posts&per_page=5"},
        {"http://h/index.php?rest_route=/", "", "", "http://h/index.php?rest_route=/"},
        {"http://h/?rest_route=/", "/wp/v2/tags", "", "http://h/?rest_route=/wp/v2/tags"},
    };
    // For a path root the route follows the root's slash, and the query follows a '?'. For a
    // rest_route root the route's leading slash merges with "rest_route=/", and the query joins
    // with '&' because the root already holds a '?'. An empty route and query give back the root
    // unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(RestAddress(c.root, c.route, c.query), c.address) << c.root << " " << c.route;
}

TEST(WordPressSite, JsonStringsAreDecoded)
{
    // Each two-character escape maps to its one character, so the escaped slash becomes a plain
    // '/'.
    EXPECT_EQ(JsonUnescape(R"(a\"b\\c\/d\n\t)"), "a\"b\\c/d\n\t");
    EXPECT_EQ(JsonUnescape(R"(\u53d1\u5e03)"), "发布");
    // A high and a low surrogate escape combine into one four-byte UTF-8 character rather than two
    // three-byte halves.
    EXPECT_EQ(JsonUnescape(R"(\ud83d\ude00)"), "\xF0\x9F\x98\x80");
    // A high surrogate with no partner becomes a three-byte substitute instead of being dropped or
    // failing.
    EXPECT_EQ(JsonUnescape(R"(\ud83d)"), "\xEF\xBF\xBD") << "a lone surrogate";
    // An escape whose digits are not hex stays in the text as written, backslash included.
    EXPECT_EQ(JsonUnescape(R"(\uZZZZ)"), "\\uZZZZ");
}

TEST(WordPressSite, CategoriesComeParentsFirstWhateverTheSitesOrder)
{
    // Each entry is id, name, parent id. Id 7 names parent 42, which is not in the list, so it
    // stands as a top-level orphan.
    const std::vector<WpCategory> categories = {
        {5, "Tech", 0}, {3, "行业动态", 2}, {2, "新闻", 0}, {1, "Uncategorized", 0}, {9, "子类", 3}, {7, "孤儿", 42}};
    // Id 99 matches no category and adds nothing.
    const std::vector<backend::CategoryItem> items = CategoryItemsOf(categories, {3, 99});
    std::vector<std::string> texts;
    for (const backend::CategoryItem& item : items)
        texts.push_back(text::ToUtf8(item.text) + "/" + std::to_string(item.depth));
    // Each parent is followed at once by its whole subtree, with depth counted from 1. Top-level
    // entries keep the site's order, and the orphan comes where it stood.
    EXPECT_EQ(texts,
        (std::vector<std::string>{
            "Tech[5]/1", "新闻[2]/1", "行业动态[3]/2", "子类[9]/3", "Uncategorized[1]/1", "孤儿[7]/1"}));
    // The parent field is an index into items, not a category id: 行业动态 at index 2 points to 新闻 at
    // index 1.
    EXPECT_EQ(items[2].parent, 1);
    EXPECT_EQ(items[3].parent, 2);
    EXPECT_EQ(items[2].checkState, backend::kCategoryChecked);
    EXPECT_EQ(items[0].checkState, backend::kCategoryUnchecked);
}

TEST(WordPressSite, PictureTypesByTheirFirstBytes)
{
    // The type comes only from the leading signature bytes, and anything unrecognised gives an
    // empty type. The explicit length of 4 is what keeps these non-text bytes intact.
    EXPECT_EQ(PictureType(std::string("\xFF\xD8\xFF\xE0", 4)), "image/jpeg");
    EXPECT_EQ(PictureType("\x89PNG\r\n\x1A\nrest"), "image/png");
    EXPECT_EQ(PictureType("GIF89a..."), "image/gif");
    // WebP is only recognised when "RIFF" is followed by four size bytes and then "WEBP".
    EXPECT_EQ(PictureType("RIFF1234WEBPVP8 "), "image/webp");
    EXPECT_EQ(PictureType("<html>"), "");
    EXPECT_EQ(PictureType(""), "");
}

} // namespace
} // namespace kc::wordpress
