// Reading the published address out of a submission answer.
#include "ecshop/article_address.h"

#include "text/literal.h"

#include <gtest/gtest.h>

namespace kc::ecshop {
namespace {

TEST(ArticleAddressFromAnswer, PushScriptFirstThenTheViewLinkMadeAbsolute)
{
    const std::string view = text::FromUtf8("查看文档");
    const std::string page = "http://shop.example:8080/admin/article.php";
    struct Case {
        const char* name;
        std::string answer;
        std::string page;
        std::string expected;
    } cases[] = {
        {"push script wins",
            "<script>push_zzbaidu('http://a.example/x.php?id=3');</script><a href=\"/other\">" + view + "</a>", page,
            "http://a.example/x.php?id=3"},
        {"a link from the back end's folder", "<a href=\"../article.php?id=9\">" + view + "</a>", page,
            "http://shop.example:8080/article.php?id=9"},
        {"a link from the root", "<a href='/article.php?id=9'>" + view + "</a>",
            "https://shop.example:8080/admin/article.php", "https://shop.example:8080/article.php?id=9"},
        {"absolute link kept, any case", "<A HREF=\"HTTP://b.example/9\">" + view + "</A>", page, "HTTP://b.example/9"},
        {"the anchor right before the caption", "<a href=\"/1\">x</a> <a class=\"c\" href=\"/2\">" + view + "</a>",
            page, "http://shop.example:8080/2"},
        {"no <abbr> taken for an anchor", "<a href=\"/1\">y</a><abbr title=\"t\">" + view + "</a>", page,
            "http://shop.example:8080/1"},
        {"a script address is no article's", "<script>push_zzbaidu('javascript:alert(1)');</script>", page, ""},
        {"nor a script link", "<a href=\"javascript:alert(1)\">" + view + "</a>", page, ""},
        {"a 2.7.3 answer names none",
            "<a href=\"article.php?act=add\">" + text::FromUtf8("继续添加新文章")
                + "</a><a href=\"article.php?act=list\">" + text::FromUtf8("返回文章列表") + "</a>",
            page, ""},
        {"neither", "<p>ok</p>", page, ""},
        {"caption without an anchor", view + "</a>", page, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArticleAddressFromAnswer(c.answer, c.page), c.expected) << c.name;
}

} // namespace
} // namespace kc::ecshop
