// Reading an article's address out of a submission answer.
#include "ecshop/article_address.h"

#include "http/web_address.h"
#include "text/html_reader.h"
#include "text/literal.h"
#include "text/markers.h"

namespace kc::ecshop {
namespace {

// The href of the anchor that ends with ">查看文档</a>": the last "<a" before that text.
std::string ViewLink(std::string_view answer)
{
    const std::string& caption = KC_TEXT(">查看文档</a>");
    const size_t end = text::FindText(answer, caption, 0, false);
    if (end == std::string_view::npos)
        return {};
    // The last "<a" tag before the caption: a tag name of its own, not "<abbr".
    size_t start = std::string_view::npos;
    for (size_t at = end; at-- > 0;) {
        if (answer[at] != '<' || at + 2 > end || (answer[at + 1] | 0x20) != 'a')
            continue;
        const char next = answer[at + 2];
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>') {
            start = at;
            break;
        }
    }
    if (start == std::string_view::npos)
        return {};
    const text::HtmlReader reader;
    return reader.GetAttribute(answer.substr(start, end + 1 - start), "href");
}

} // namespace

std::string ArticleAddressFromAnswer(std::string_view answer, std::string_view page)
{
    const std::string pushed = text::BetweenMarkers(answer, "push_zzbaidu('", "'", nullptr, false, 0, 0, true);
    if (!pushed.empty())
        return http::AbsoluteWebAddress(page, pushed);
    const std::string link = ViewLink(answer);
    return link.empty() ? std::string() : http::AbsoluteWebAddress(page, link);
}

std::string ArticleAddressOfId(std::string_view domain, bool useHttps, int id)
{
    return std::string(useHttps ? "https://" : "http://") + std::string(domain)
        + "/article.php?id=" + std::to_string(id);
}

} // namespace kc::ecshop
