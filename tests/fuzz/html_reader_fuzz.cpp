// HtmlReader over a fuzzed page, tag names, attribute filter and attribute value.
//
// Properties: FindElement and FindElements find the same first element (with and without the white space
// around "=" removed); a list of names finds each name's elements in turn; every element found starts with
// its start tag and lies in the page. Attribute read/write agreement: after SetAttribute(element, name, value)
// GetAttribute(element, name) gives value, in the quotes the attribute had, and setting it again changes nothing
// (for an element that spells the attribute once, without leaving its quote open).
//
// Input: a switch byte (ignore case, inner), then lines: tag names ("|"-separated), attribute filter name,
// filter value, the attribute name and value to set; the rest is the page.
#include "text/html_reader.h"

#include "fuzz_input.h"

#include <string>
#include <vector>

namespace {

using kc::fuzz::Check;
using kc::fuzz::CheckEqual;
using kc::text::HtmlReader;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

// An attribute name the agreement can hold for: letters, digits, "-", "_" and ":".
std::string AttributeName(std::string_view raw)
{
    std::string name;
    for (const char c : raw)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == ':')
            name += c;
    return name;
}

// A value written in any quoting: no quotes, white space, "<", ">" or "=", and whole GBK characters only.
std::string AttributeValue(std::string_view raw)
{
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < raw.size()) {
            const auto trail = static_cast<unsigned char>(raw[i + 1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                value.append(raw.substr(i, 2));
            ++i;
        } else if (b > 0x20 && b < 0x7F
            && std::string_view("\"'<>=").find(static_cast<char>(b)) == std::string_view::npos) {
            value += static_cast<char>(b);
        }
    }
    return value;
}

void ElementsAgree(std::string_view html, std::string_view tagNames, std::string_view attrName,
    std::string_view attrValue, bool ignoreCase)
{
    HtmlReader all;
    const int count = all.FindElements(html, tagNames, attrName, attrValue, ignoreCase);
    Check(count == all.ElementCount(), "FindElements gives the element count");
    int expected = 0;
    int listed = 0;
    for (size_t from = 0; from <= tagNames.size();) {
        size_t bar = tagNames.find('|', from);
        if (bar == std::string_view::npos)
            bar = tagNames.size();
        const std::string_view name = tagNames.substr(from, bar - from);
        from = bar + 1;
        if (name.empty())
            continue;
        HtmlReader one;
        const int own = one.FindElements(html, name, attrName, attrValue, ignoreCase);
        for (int i = 1; i <= own; ++i) {
            const std::string element = one.ElementAt(i, true);
            CheckEqual(all.ElementAt(++listed, true), element, "a list of names finds each name's elements in turn");
            Check(html.find(element) != std::string_view::npos, "an element lies in the page");
            Check(ignoreCase ? StartsWithNoCase(element, "<" + std::string(name))
                             : element.starts_with("<" + std::string(name)),
                "an element starts with its start tag");
        }
        expected += own;
        HtmlReader single;
        for (const bool raw : {true, false})
            CheckEqual(single.FindElement(html, name, attrName, attrValue, false, ignoreCase, raw),
                own > 0 ? one.ElementAt(1, raw) : std::string(), "FindElement finds the first of FindElements");
    }
    Check(count == expected, "a list of names finds as many as its names one by one");
    Check(all.ElementAt(0).empty() && all.ElementAt(count + 1).empty(), "no element outside 1 to the count");
}

void AttributesAgree(std::string element, std::string_view name, std::string_view value)
{
    // The agreement holds for an element that spells name= once. With several (one inside another's value, or
    // after a quote left open) a write can change which one is read.
    const std::string spelling = std::string(name) + "=";
    size_t spelled = 0;
    size_t at = std::string::npos;
    for (size_t pos = 0; pos + spelling.size() <= element.size(); ++pos)
        if (StartsWithNoCase(std::string_view(element).substr(pos), spelling) && spelled++ == 0)
            at = pos;
    // A byte that may lead a character right before the name could make it part of that character.
    if (spelled > 1 || (at != std::string::npos && at > 0 && static_cast<unsigned char>(element[at - 1]) >= 0x81))
        return;
    const size_t valueAt = at == std::string::npos ? at : at + spelling.size();
    const char quote
        = valueAt < element.size() && (element[valueAt] == '"' || element[valueAt] == '\'') ? element[valueAt] : '\0';
    // A quote left open takes in whatever follows, the added value too.
    if (quote && element.find(quote, valueAt + 1) == std::string::npos)
        return;
    const HtmlReader reader;
    reader.SetAttribute(element, name, value);
    CheckEqual(reader.GetAttribute(element, name), value, "GetAttribute reads what SetAttribute wrote");
    // Written in the quoting it had; an attribute that was not there is added in double quotes.
    if (at == std::string::npos)
        Check(
            element.find(spelling + "\"" + std::string(value) + "\"") != std::string::npos, "a new attribute is added");
    else if (quote)
        CheckEqual(std::string_view(element).substr(valueAt, value.size() + 2), quote + std::string(value) + quote,
            "a quoted value stays quoted");
    const std::string once = element;
    reader.SetAttribute(element, name, value);
    CheckEqual(element, once, "setting the same value again changes nothing");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kc::fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.Byte();
    const std::string_view tagNames = in.Field();
    const std::string_view attrName = in.Field();
    const std::string_view attrValue = in.Field();
    const std::string setName = AttributeName(in.Field());
    const std::string setValue = AttributeValue(in.Field());
    const std::string_view html = in.Rest();
    const bool ignoreCase = switches & 1;

    ElementsAgree(html, tagNames, attrName, attrValue, ignoreCase);

    HtmlReader reader;
    const std::string inner = reader.FindElement(html, tagNames, attrName, attrValue, true, ignoreCase, true);
    Check(html.find(inner) != std::string_view::npos, "an element's content lies in the page");
    if (!setName.empty() && !setValue.empty()) {
        const std::string element = reader.FindElement(html, tagNames, {}, {}, false, ignoreCase, true);
        AttributesAgree(element.empty() ? std::string(html) : element, setName, setValue);
    }
    return 0;
}
