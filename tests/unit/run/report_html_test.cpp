// The body sanitiser of the dry run's report: what a received body may keep, and what can never run or load.
#include "run/report_html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kc::run::SafeBodyHtml;

// Runs the sanitiser with a resolver that turns exactly one known image address into a data URI
// and returns an empty string for every other address; as the cases show, an empty result makes
// the img come out as a bracketed span holding its address rather than as an img.
std::string Safe(const std::string& body)
{
    return SafeBodyHtml(body, [](std::string_view src) {
        return src == "http://shop.invalid/images/upload/Image/a.jpg" ? std::string("data:image/jpeg;base64,AAAA")
                                                                      : std::string();
    });
}

// Each case pairs a received body with exactly what must come back: an ampersand in an href query
// becomes &amp;, a quote inside a single-quoted title becomes &quot;, an unclosed attribute quote
// or an unclosed script drops everything after it, open elements are closed in nesting order, and
// stray closing tags vanish.
TEST(SafeBodyHtml, KeepsFormattingAndDropsEverythingThatRunsOrLoads)
{
    const struct {
        const char* body;
        const char* shown;
    } cases[] = {
        {"<p align=\"center\">茶园<b>松土</b></p>", "<p align=\"center\">茶园<b>松土</b></p>"},
        {"<P STYLE=\"color:red\" onclick=\"x()\">a</P>", "<p>a</p>"},
        {"a<script>alert('<p>')</script>b", "ab"},
        {"a<SCRIPT src=x></SCRIPT >b<style>p{}</style>c", "abc"},
        {"<iframe src=\"http://x\"></iframe><object data=x>fallback</object>d", "d"},
        {"<svg onload=alert(1)><circle/></svg>e", "e"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" jav&#97;script:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"https://example.com/?a=1&b=2\" onmouseover=x>x</a>",
            "<a href=\"https://example.com/?a=1&amp;b=2\" rel=\"noreferrer noopener\" target=\"_blank\">x</a>"},
        {"<img src=\"http://shop.invalid/images/upload/Image/a.jpg\" alt=\"a\" onerror=\"x()\">",
            "<img src=\"data:image/jpeg;base64,AAAA\" alt=\"a\">"},
        {"<img alt=\"b\" src=\"http://elsewhere.invalid/b.jpg\">",
            "<span class=\"image\">[图片 http://elsewhere.invalid/b.jpg]</span>"},
        {"<img src=x onerror=alert(1)//>", "<span class=\"image\">[图片 x]</span>"},
        {"<form action=\"http://x\"><input name=a>f</form>", "f"},
        {"<!-- <script>x</script> -->g<!DOCTYPE html><?xml?>", "g"},
        {"<div><p>open</div></div></td>", "<div><p>open</p></div>"},
        {"1 < 2 > 0 & more", "1 &lt; 2 > 0 & more"},
        {"<p title='a\"b'>t</p>", "<p title=\"a&quot;b\">t</p>"},
        {"<p title=\"unclosed>t</p>", ""},
        {"<meta http-equiv=refresh content=\"0;url=http://x\"><base href=\"http://x\">h", "h"},
        {"<script>never closed", ""},
    };
    for (const auto& c : cases) {
        // One test covers every case, so the trace puts the offending input body into any failure
        // message.
        SCOPED_TRACE(c.body);
        EXPECT_EQ(Safe(c.body), c.shown);
    }
}

} // namespace
