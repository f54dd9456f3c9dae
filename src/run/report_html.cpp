// The shared pieces of the report pages.
#include "run/report_html.h"

#include "text/entities.h"
#include "text/literal.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <set>
#include <vector>

namespace kc::run {

// Expects text already in UTF-8; strings in the internal encoding go through Html instead, which
// converts them first.
std::string Escape(std::string_view utf8)
{
    return text::EscapeHtml(utf8);
}

// Converts from the internal encoding to UTF-8 before escaping, so the page stays valid UTF-8
// whatever the source text was.
std::string Html(std::string_view internal)
{
    return Escape(text::ToUtf8(internal));
}

namespace {

// ---- HTML pieces ----

std::string HtmlUtf8(const char* utf8)
{
    // For literals written in UTF-8, such as the image placeholder's word; no conversion is
    // applied.
    return Escape(utf8);
}

// Lowers only A to Z. Every other byte passes through unchanged, UTF-8 sequences included, so a
// string keeps its length and its byte offsets.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// The whitespace set used to parse tags and to collapse runs in AnswerText; a vertical tab is not
// in it.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// ':' lets a name such as "o:p" be read whole; no allowed set contains it, so that tag is dropped.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == ':';
}

} // namespace

// Standard alphabet with '=' padding: every three bytes become four digits. Example: "Ma" is 0x4D
// 0x61, giving value 0x4D6100 and the 6-bit groups 19, 22 and 4, so the result is "TWE=".
std::string Base64(std::string_view bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits per started group of three, so 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end read as zero so a short last group still shifts into place; the
        // padding below replaces the digits they would produce.
        const auto byte = [&](size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned value = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kDigits[(value >> 18) & 63];
        out += kDigits[(value >> 12) & 63];
        // With one byte left, both of the last two digits become '='; with two left, only the last
        // one does.
        out += i + 1 < bytes.size() ? kDigits[(value >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[value & 63] : '=';
    }
    return out;
}

namespace {

// ---- the body sanitiser ----

const std::set<std::string, std::less<>>& AllowedTags()
{
    // A tag outside this list is left out, but its text content stays in the output.
    static const std::set<std::string, std::less<>> tags
        = {"a", "b", "big", "blockquote", "br", "caption", "center", "code", "dd", "div", "dl", "dt", "em", "font",
            "h1", "h2", "h3", "h4", "h5", "h6", "hr", "i", "img", "li", "ol", "p", "pre", "s", "small", "span",
            "strike", "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "tr", "u", "ul"};
    return tags;
}

// Elements whose content is code or controls, not text: dropped together with it.
const std::set<std::string, std::less<>>& DroppedWithContent()
{
    static const std::set<std::string, std::less<>> tags = {"applet", "audio", "button", "canvas", "embed", "frame",
        "frameset", "head", "iframe", "math", "noembed", "noframes", "noscript", "object", "plaintext", "script",
        "select", "style", "svg", "template", "textarea", "title", "video", "xmp"};
    return tags;
}

// These elements never go on the open stack, so no closing tag is ever written for them.
bool IsVoid(std::string_view tag)
{
    return tag == "br" || tag == "hr" || tag == "img";
}

const std::set<std::string, std::less<>>& AllowedAttributes()
{
    // Values are kept as written, then escaped. src and href are handled separately. Any other
    // attribute is dropped, including style, class and on-handlers.
    static const std::set<std::string, std::less<>> names = {"align", "alt", "border", "cellpadding", "cellspacing",
        "color", "colspan", "face", "height", "rowspan", "size", "title", "valign", "width"};
    return names;
}

struct Tag {
    std::string name; // lower case
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // lower-case name, value as written
};

// Reads the tag starting at body[at] == '<'; returns the position after its '>' (npos when it never ends).
size_t ReadTag(std::string_view body, size_t at, Tag& tag)
{
    // Reading starts past the '<'; a '/' right after it makes this a closing tag.
    size_t i = at + 1;
    if (i < body.size() && body[i] == '/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    // The name may come out empty, as in "</ >"; no set contains an empty name, so such a tag is
    // dropped.
    while (i < body.size() && IsNameChar(body[i]))
        ++i;
    tag.name = LowerAscii(body.substr(nameStart, i - nameStart));
    while (i < body.size()) {
        // A '/' is skipped like a space, so "<br/>" reads as br and "/" never becomes part of an
        // attribute.
        while (i < body.size() && (IsSpace(body[i]) || body[i] == '/'))
            ++i;
        if (i >= body.size())
            break;
        if (body[i] == '>')
            return i + 1;
        const size_t attrStart = i;
        while (i < body.size() && !IsSpace(body[i]) && body[i] != '=' && body[i] != '>' && body[i] != '/')
            ++i;
        std::string name = LowerAscii(body.substr(attrStart, i - attrStart));
        if (name.empty()) {
            // Stepping over one character keeps the loop moving; without it a lone '=' would be
            // read again forever.
            ++i; // a stray quote or the like
            continue;
        }
        while (i < body.size() && IsSpace(body[i]))
            ++i;
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            while (i < body.size() && IsSpace(body[i]))
                ++i;
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                const char quote = body[i];
                // A quoted value runs to its matching quote, so a '>' inside it does not end the
                // tag. A quote that is never closed makes the whole tag unending.
                const size_t end = body.find(quote, i + 1);
                if (end == std::string_view::npos)
                    return std::string_view::npos;
                value = std::string(body.substr(i + 1, end - i - 1));
                i = end + 1;
            } else {
                const size_t valueStart = i;
                while (i < body.size() && !IsSpace(body[i]) && body[i] != '>')
                    ++i;
                value = std::string(body.substr(valueStart, i - valueStart));
            }
        }
        // An attribute written without '=' is kept with an empty value, e.g. "<td nowrap>".
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
    return std::string_view::npos;
}

// Where the element opened by a dropped tag ends: after its closing tag, or the end of the body.
size_t SkipElement(std::string_view body, size_t from, std::string_view name)
{
    // The lowered copy has the same length as the body, so an offset found in it plus from is the
    // same position in body.
    const std::string lower = LowerAscii(body.substr(from));
    const std::string closing = "</" + std::string(name);
    for (size_t at = lower.find(closing); at != std::string::npos; at = lower.find(closing, at + 1)) {
        const size_t after = at + closing.size();
        // "</scripts" is not the end of a script element, so the search goes on past it.
        if (after < lower.size() && IsNameChar(lower[after]))
            continue;
        const size_t end = lower.find('>', after);
        return end == std::string::npos ? body.size() : from + end + 1;
    }
    return body.size();
}

} // namespace

bool SafeLink(std::string_view href)
{
    size_t start = 0;
    while (start < href.size() && IsSpace(href[start]))
        ++start;
    const std::string lower = LowerAscii(href.substr(start, 8));
    return lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("mailto:");
}

// Text between tags is copied unchanged, and each kept tag is rebuilt from its name and kept
// attributes. The open stack closes what the body left open, so markup after the body is not
// swallowed.
std::string SafeBodyHtml(std::string_view body, const std::function<std::string(std::string_view src)>& imageSource)
{
    std::string out;
    out.reserve(body.size());
    std::vector<std::string> open;
    size_t i = 0;
    while (i < body.size()) {
        const size_t lt = body.find('<', i);
        out.append(body.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos)
            break;
        i = lt;
        const char next = i + 1 < body.size() ? body[i + 1] : '\0';
        // An unterminated comment takes the rest of the body with it.
        if (body.substr(i, 4) == "<!--") {
            const size_t end = body.find("-->", i + 4);
            i = end == std::string_view::npos ? body.size() : end + 3;
            continue;
        }
        // Declarations and processing instructions such as <!DOCTYPE> or <?xml?> are dropped up to
        // their first '>'.
        if (next == '!' || next == '?') {
            const size_t end = body.find('>', i);
            i = end == std::string_view::npos ? body.size() : end + 1;
            continue;
        }
        const bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        // A '<' that cannot start a tag, as in "a < b", is written escaped so it cannot begin
        // markup.
        if (!letter && next != '/') {
            out += "&lt;";
            ++i;
            continue;
        }
        Tag tag;
        const size_t end = ReadTag(body, i, tag);
        if (end == std::string_view::npos)
            break; // a tag that never ends takes the rest with it
        i = end;
        // A lone closing tag of a dropped element falls through to the allowed check below and
        // vanishes there.
        if (!tag.closing && DroppedWithContent().count(tag.name) != 0) {
            i = SkipElement(body, i, tag.name);
            continue;
        }
        if (AllowedTags().count(tag.name) == 0)
            continue;
        // A closing tag with no open match is ignored. One that matches also closes every element
        // opened after it: with open = [div, b, i], "</b>" writes "</i></b>" and leaves [div].
        if (tag.closing) {
            const auto found = std::find(open.rbegin(), open.rend(), tag.name);
            if (found == open.rend())
                continue;
            // For a reverse iterator at index k, rend minus found is k + 1, so keep is k.
            const size_t keep = static_cast<size_t>(open.rend() - found) - 1;
            while (open.size() > keep) {
                out += "</" + open.back() + ">";
                open.pop_back();
            }
            continue;
        }
        std::string element = "<" + tag.name;
        for (const auto& [name, value] : tag.attributes) {
            if (tag.name == "img" && name == "src") {
                // imageSource turns src into the address the page will show; ReportHead's policy
                // only lets data: images load. No callback, or an empty result, replaces the image
                // with a placeholder naming its source, and break skips its remaining attributes.
                const std::string source = imageSource ? imageSource(value) : std::string();
                if (source.empty()) {
                    element.clear();
                    out += "<span class=\"image\">[" + HtmlUtf8("图片") + " " + Escape(value) + "]</span>";
                    break;
                }
                element += " src=\"" + Escape(source) + "\"";
            } else if (tag.name == "a" && name == "href") {
                // An href that fails SafeLink is left off, but the anchor and its text stay.
                if (SafeLink(value))
                    element += " href=\"" + Escape(value) + "\" rel=\"noreferrer noopener\" target=\"_blank\"";
            } else if (AllowedAttributes().count(name) != 0) {
                element += " " + name + "=\"" + Escape(value) + "\"";
            }
        }
        if (element.empty())
            continue;
        // An img that had no src attribute at all is dropped.
        if (tag.name == "img" && element.find(" src=") == std::string::npos)
            continue; // an image without a source shows nothing
        out += element + ">";
        if (!IsVoid(tag.name))
            open.push_back(tag.name);
    }
    while (!open.empty()) {
        out += "</" + open.back() + ">";
        open.pop_back();
    }
    return out;
}

// Reduces a page to plain text. Each tag becomes a space, dropped elements lose their content, and
// whitespace runs collapse to one space. Entities are left as written. An empty page gives an
// empty result.
std::string AnswerText(std::string_view utf8Page, size_t maxChars)
{
    if (utf8Page.empty())
        return {};
    std::string stripped;
    size_t i = 0;
    while (i < utf8Page.size()) {
        const size_t lt = utf8Page.find('<', i);
        stripped.append(utf8Page.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos)
            break;
        Tag tag;
        const size_t end = ReadTag(utf8Page, lt, tag);
        if (end == std::string_view::npos)
            break;
        // The space keeps words in neighbouring cells apart; the collapsing below merges any runs
        // it creates.
        i = !tag.closing && DroppedWithContent().count(tag.name) != 0 ? SkipElement(utf8Page, end, tag.name) : end;
        stripped += ' ';
    }
    std::string text;
    for (const char c : stripped) {
        if (IsSpace(c)) {
            // Leading whitespace is never written, since text is still empty.
            if (!text.empty() && text.back() != ' ')
                text += ' ';
        } else {
            text += c;
        }
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // Whole characters only: a UTF-8 continuation byte never starts the cut.
    size_t cut = 0;
    size_t chars = 0;
    // Counts characters, not bytes. With maxChars 2, "中文字" (three bytes each) cuts at byte 6 and
    // gives "中文 …". The ellipsis is added only when something was left out.
    while (cut < text.size() && chars < maxChars) {
        ++cut;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            ++cut;
        ++chars;
    }
    return cut < text.size() ? text.substr(0, cut) + " …" : text;
}

// Rules every report page shares; each page's own style is appended after them.
const char* const kSharedStyle = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #ccc; }
table.summary, table.fields { border-collapse: collapse; margin: .5em 0; }
table.summary th, table.summary td, table.fields th, table.fields td { border: 1px solid #ccc; padding: .25em .5em;
  text-align: left; vertical-align: top; }
table.summary td.number { text-align: right; }
.note { color: #555; } .bad { color: #a00; } .good { color: #060; }
pre.answer { white-space: pre-wrap; background: #f6f6f6; padding: .5em; }
)";

// The policy allows no scripts and no outside loads: only inline styles and data: images. The
// referrer meta sends no referrer. The page's style follows the shared rules, so it wins at equal
// specificity. The body is left open for the caller to fill and close.
std::string ReportHead(std::string_view utf8Title, std::string_view style)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
           "style-src 'unsafe-inline'\">\n<meta name=\"referrer\" content=\"no-referrer\">\n<title>"
        + Escape(utf8Title) + "</title>\n<style>" + kSharedStyle + std::string(style) + "</style>\n</head>\n<body>\n";
}

} // namespace kc::run
