// Reading the message out of the back end's message page.
#include "ecshop/shop_message.h"

#include "text/char_helpers.h"
#include "text/entities.h"
#include "text/literal.h"
#include "text/markers.h"

namespace kc::ecshop {

std::string ShopMessage(std::string_view page, size_t maxChars)
{
    // Without the message page's title words the page is not taken for a message page, so any bold
    // cell elsewhere is ignored and the caller gets an empty result.
    if (page.find(KC_TEXT("系统信息")) == std::string_view::npos)
        return {};
    // The back end sets its message in a bold cell: <td style="font-size: 14px; font-weight: bold">.
    const size_t bold = text::FindText(page, "font-weight", 0, false);
    if (bold == std::string::npos)
        return {};
    // The cell's text starts after the first '>' that follows the first "font-weight"; when that
    // '>' is missing, close stays npos and the result is empty.
    const size_t open = page.find('>', bold);
    const size_t close
        = open == std::string_view::npos ? std::string_view::npos : text::FindText(page, "</td", open, false);
    if (close == std::string::npos)
        return {};
    std::string plain;
    bool inTag = false;
    // Characters from each '<' to the next '>' are dropped, so "<b>Wrong</b> code" becomes "Wrong
    // code".
    for (size_t i = open + 1; i < close; ++i) {
        const char c = page[i];
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            plain += c;
    }
    const std::string decoded = text::DecodeCommonEntities(plain);
    std::string folded;
    for (const char c : decoded) {
        // Runs of spaces, tabs and line breaks become one space, and none is kept at the start; "
        // a \r\n b" gives "a b".
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!space)
            folded += c;
        else if (!folded.empty() && folded.back() != ' ')
            folded += ' ';
    }
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();
    // The count is in characters, not bytes: with maxChars 120, a 130-character message keeps its
    // first 120 characters and gains "...", giving 123.
    if (text::CharCount(folded) > static_cast<int>(maxChars))
        folded = text::CharLeft(folded, static_cast<int>(maxChars)) + "...";
    return folded;
}

} // namespace kc::ecshop
