// The stand-in's value tree and the site's small codecs: query strings, base64, slugs, the shown form of a title.
#include "wordpress/sandbox/wp_sandbox_values.h"

#include "text/number_text.h"

#include <cstdlib>

namespace kc::wordpress::sandbox {
namespace {

bool IsUnreservedByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

} // namespace

// Encodes one code point as one to four bytes, chosen by its range; a point at or above 0x110000
// appends nothing. Example: 0xE9 is below 0x800, so it takes two bytes, 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x110000) {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// ---- JSON ----

Value Value::Bool(bool value)
{
    Value v;
    v.kind = Kind::kBool;
    v.truth = value;
    return v;
}

// Int also stores the decimal text, so Text() can hand back an integer member the same way it
// hands back a string or a double; Int(-7) gives number -7 and text "-7".
Value Value::Int(std::int64_t value)
{
    Value v;
    v.kind = Kind::kInt;
    v.number = value;
    v.text = std::to_string(value);
    return v;
}

Value Value::String(std::string_view utf8)
{
    Value v;
    v.kind = Kind::kString;
    v.text = std::string(utf8);
    return v;
}

Value Value::DateTime(std::string_view iso)
{
    Value v;
    v.kind = Kind::kDateTime;
    v.text = std::string(iso);
    return v;
}

Value Value::Array(std::vector<Value> items)
{
    Value v;
    v.kind = Kind::kArray;
    v.items = std::move(items);
    return v;
}

Value Value::Struct(std::vector<std::pair<std::string, Value>> members)
{
    Value v;
    v.kind = Kind::kStruct;
    v.members = std::move(members);
    return v;
}

// A linear scan in document order, so when a name repeats, the first member wins; an array or any
// other kind that is not a struct gives nullptr.
const Value* Value::Member(std::string_view name) const
{
    if (kind != Kind::kStruct)
        return nullptr;
    for (const auto& [memberName, member] : members) {
        if (memberName == name)
            return &member;
    }
    return nullptr;
}

// Forces the kind to struct whatever it was, so a default null Value can be filled member by
// member. The returned reference points into members and is only good until the next Add, which
// may reallocate the vector.
Value& Value::Add(std::string name, Value value)
{
    kind = Kind::kStruct;
    members.emplace_back(std::move(name), std::move(value));
    return members.back().second;
}

// Goes through Member, so a missing member, a non-struct and members of kind bool, null, date,
// base64, array or struct all give an empty string.
std::string Value::Text(std::string_view name) const
{
    const Value* member = Member(name);
    if (!member)
        return {};
    if (member->kind == Kind::kString || member->kind == Kind::kInt || member->kind == Kind::kDouble)
        return member->text;
    return {};
}

// out is written only when true is returned. A double succeeds only when its written text parses
// to a whole number, so "3.0" gives 3 and "3.5" fails. A string must be an optional "-" followed
// by digits, so "", "-", "+5" and " 5" all fail.
bool Value::AsInteger(std::int64_t& out) const
{
    if (kind == Kind::kInt) {
        out = number;
        return true;
    }
    if (kind == Kind::kDouble) {
        const double value = std::strtod(text.c_str(), nullptr);
        if (value != static_cast<double>(static_cast<std::int64_t>(value)))
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    // The cap of 18 characters keeps any accepted string inside std::int64_t, because 18 nines is
    // below 2^63, so strtoll never saturates.
    if (kind != Kind::kString || text.empty() || text.size() > 18)
        return false;
    const size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos)
        return false;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// out is left untouched whenever false is returned, which lets callers preset a default. Strings
// compare without regard to ASCII case, so "TRUE" is true and "" is false, while an int such as 2
// fails.
bool Value::AsBool(bool& out) const
{
    if (kind == Kind::kBool) {
        out = truth;
        return true;
    }
    if (kind == Kind::kInt && (number == 0 || number == 1)) {
        out = number == 1;
        return true;
    }
    if (kind == Kind::kString) {
        const std::string lower = LowerAscii(text);
        if (lower == "true" || lower == "1") {
            out = true;
            return true;
        }
        if (lower == "false" || lower == "0" || lower.empty()) {
            out = false;
            return true;
        }
    }
    return false;
}

// A "%" followed by two hex digits becomes that byte. A "%" without two valid hex digits after it,
// such as "%zz" or "%4" at the end, is copied as it is. Decoded bytes are not checked as UTF-8.
std::string PercentDecode(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = text::HexDigitValue(text[i + 1]);
            const int low = text::HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

// Empty pieces are skipped and only the first "=" splits, so "a=1&&b&k=x=y" gives (a,"1"), (b,""),
// (k,"x=y"). Keys and values are decoded with "+" read as a blank.
std::vector<std::pair<std::string, std::string>> ParseQuery(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> fields;
    size_t start = 0;
    // The test is <= so the piece after the last "&" is still read. For "a", amp is clamped to 1,
    // the piece is "a", and start becomes 2, which ends the loop.
    while (start <= text.size()) {
        const size_t amp = std::min(text.find('&', start), text.size());
        const std::string_view piece = text.substr(start, amp - start);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            fields.emplace_back(PercentDecode(piece.substr(0, eq), true),
                eq == std::string_view::npos ? std::string() : PercentDecode(piece.substr(eq + 1), true));
        }
        start = amp + 1;
    }
    return fields;
}

// Hex digits are upper case, and a blank becomes "%20", never "+". "é" as UTF-8 0xC3 0xA9 becomes
// "%C3%A9".
std::string PercentEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedByte(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// Each three input bytes become four characters, and a last group of one or two bytes is padded
// with "=". For "A" (0x41), the group is 0x410000, whose top two 6-bit indexes are 16 and 16, so
// the output is "QQ==".
std::string EncodeBase64(std::string_view bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

// Collects 6 bits per character and emits three bytes per four characters. "=" is skipped wherever
// it stands, like white space, so padding is optional. Any other character returns false, and
// bytes then keeps what was decoded up to that point.
bool DecodeBase64(std::string_view text, std::string& bytes)
{
    bytes.clear();
    std::uint32_t group = 0;
    int count = 0;
    for (const char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=' || c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        else
            return false;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes += static_cast<char>((group >> 16) & 0xFF);
            bytes += static_cast<char>((group >> 8) & 0xFF);
            bytes += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // The leftover characters carry 12 or 18 bits, with the low 4 or 2 bits as padding. For "QQ",
    // group is 16<<6|16 = 1040, and 1040>>4 = 65 gives one byte "A". A single leftover character
    // cannot form a byte and fails.
    if (count == 2) {
        bytes += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        bytes += static_cast<char>((group >> 10) & 0xFF);
        bytes += static_cast<char>((group >> 2) & 0xFF);
    } else if (count == 1) {
        return false;
    }
    return true;
}

std::string SlugOf(std::string_view title)
{
    // Typographic punctuation WordPress's sanitize_title leaves out, as UTF-8.
    static const std::vector<std::string_view> kDropped = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98",
        "\xE2\x80\x99", "\xE2\x80\x94", "\xE2\x80\x93", "\xE2\x80\xA6", "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C",
        "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x9A", "\xEF\xBC\x9B", "\xEF\xBC\x88", "\xEF\xBC\x89", "\xE3\x80\x8A",
        "\xE3\x80\x8B", "\xE3\x80\x90", "\xE3\x80\x91", "\xC2\xAB", "\xC2\xBB"};
    static const char kHex[] = "0123456789abcdef";
    std::string slug;
    // dash is a pending separator. separate sets it only once slug holds something, and it is
    // written only before the next kept character, so leading, trailing and repeated separators
    // collapse: " Hello -- World." gives "hello-world".
    bool dash = false;
    const auto separate = [&] {
        if (!slug.empty())
            dash = true;
    };
    for (size_t i = 0; i < title.size();) {
        const char c = title[i];
        if (c == '<') {
            // A tag and everything up to its end vanish, as strip_tags does.
            const size_t close = title.find('>', i);
            // With no closing ">" the rest of the title is dropped. A tag neither adds nor
            // separates, so "a<b>c" gives "ac".
            i = close == std::string_view::npos ? title.size() : close + 1;
            continue;
        }
        bool dropped = false;
        // The marks are matched as raw bytes at the current position, before the byte is classed,
        // so they vanish without acting as separators.
        for (const std::string_view mark : kDropped) {
            if (title.substr(i, mark.size()) == mark) {
                i += mark.size();
                dropped = true;
                break;
            }
        }
        if (dropped)
            continue;
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // The length comes from the lead byte alone. A stray continuation byte (0x80 to 0xBF)
            // counts as 1, and a sequence cut off by the end is clipped to the bytes left. Each
            // byte becomes lower-case "%xx" after any pending dash.
            size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            length = std::min(length, title.size() - i);
            if (dash) {
                slug += '-';
                dash = false;
            }
            for (size_t k = 0; k < length; ++k) {
                const auto b = static_cast<unsigned char>(title[i + k]);
                slug += '%';
                slug += kHex[b >> 4];
                slug += kHex[b & 0x0F];
            }
            i += length;
            continue;
        }
        // Any other ASCII byte, such as "," or "!", is dropped without separating, so
        // "Hello,World" gives "helloworld" while "Hello, World" gives "hello-world".
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') {
            if (dash) {
                slug += '-';
                dash = false;
            }
            slug += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        } else if (c == ' ' || c == '-' || c == '\t' || c == '.' || c == '/') {
            separate();
        }
        ++i;
    }
    return slug;
}

std::string Texturize(std::string_view text)
{
    std::string out;
    // Double quotes alternate across the whole text, starting with an opening one, so "a "b" "c""
    // gives &#8220;b&#8221; then &#8220;c&#8221;. Single quotes always take the apostrophe form.
    bool openQuote = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&') {
            // An entity written as one stays.
            const size_t semi = text.find(';', i);
            // The text counts as an entity when a ";" lies within 8 bytes after the "&", with at
            // least one byte between them and no blank, "&", "<" or ">" among those bytes. Only
            // the "&" is written here and later iterations copy the rest, so "&amp;" stays as it
            // is while "a & b" becomes "a &#038; b".
            const bool entity = semi != std::string_view::npos && semi - i <= 8 && semi > i + 1
                && text.substr(i + 1, semi - i - 1).find_first_of(" &<>") == std::string_view::npos;
            out += entity ? "&" : "&#038;";
        } else if (text.substr(i, 3) == "...") {
            out += "&#8230;";
            i += 2;
        } else if (text.substr(i, 2) == "--") {
            out += "&#8212;";
            i += 1;
        } else if (c == '"') {
            out += openQuote ? "&#8220;" : "&#8221;";
            openQuote = !openQuote;
        } else if (c == '\'') {
            out += "&#8217;";
        } else {
            out += c;
        }
    }
    return out;
}

// Apostrophes pass through unchanged, so the result suits element text and double-quoted
// attributes.
std::string Escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string LowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

} // namespace kc::wordpress::sandbox
