// Addresses from pages made absolute, and only web addresses kept.
#include "http/web_address.h"

#include <gtest/gtest.h>

namespace kc::http {
namespace {

// The page address has a folder and a non-default port, so each relative form shows what carries
// over from it; an empty expected string means the link is refused.
TEST(AbsoluteWebAddress, ResolvesLinksAgainstThePageAndKeepsOnlyWebAddresses)
{
    const std::string page = "http://shop.example:8080/admin/article.php";
    struct Case {
        const char* link;
        const char* expected;
    } cases[] = {
        {"http://b.example/x?id=1", "http://b.example/x?id=1"},
        {"HTTPS://b.example/", "HTTPS://b.example/"},
        {"/article.php?id=9", "http://shop.example:8080/article.php?id=9"},
        {"../article.php?id=9", "http://shop.example:8080/article.php?id=9"},
        {"../../../article.php?id=9", "http://shop.example:8080/article.php?id=9"},
        {"article.php?id=9", "http://shop.example:8080/admin/article.php?id=9"},
        {"./a/./b/../c.php", "http://shop.example:8080/admin/a/c.php"},
        {"?act=list", "http://shop.example:8080/admin/article.php?act=list"},
        {"#top", "http://shop.example:8080/admin/article.php#top"},
        {"//cdn.example/p.jpg", "http://cdn.example/p.jpg"},
        {"  /spaced  ", "http://shop.example:8080/spaced"},
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {"data:text/html,<b>", ""},
        {"mailto:a@b.example", ""},
        {"ftp://b.example/x", ""},
        {"http://", ""},
        {"http:///path", ""},
        {"/a b", ""},
        {"/a\"onmouseover=\"x", ""},
        {"/a<script>", ""},
        {"/a\x1b[2J", ""},
        {"", ""},
    };
    // The link goes into the failure message, so a mismatch names its case.
    for (const Case& c : cases)
        EXPECT_EQ(AbsoluteWebAddress(page, c.link), c.expected) << c.link;
    // If the base is not a web address, even a rooted link yields nothing.
    EXPECT_EQ(AbsoluteWebAddress("javascript:x", "/a"), "") << "a base that is no web address";
    // A base with no path counts as its root, so "a.php" follows the host after one slash.
    EXPECT_EQ(AbsoluteWebAddress("https://s.example", "a.php"), "https://s.example/a.php") << "a base without a path";
}

} // namespace
} // namespace kc::http
