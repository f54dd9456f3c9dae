// Decoding JSON string values.
#include "wordpress/wp_json.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace kc::wordpress {
namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at text[at], -1 when they are not.
long Hex4(std::string_view text, size_t at)
{
    // Fewer than four characters left, as when an escape is cut off at the end of the text, gives
    // -1 and the escape is kept as written.
    if (at + 4 > text.size())
        return -1;
    long value = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = HexDigit(text[at + i]);
        if (digit < 0)
            return -1;
        // Big-endian: "00e9" gives 0, 0, 14, 9 and so 0xE9.
        value = value * 16 + digit;
    }
    return value;
}

// One code point as one to four UTF-8 bytes, chosen by its size: U+00E9 gives 0xC3 0xA9. Callers
// pass at most 0x10FFFF, either four hex digits or a joined surrogate pair.
void AppendUtf8(std::string& out, uint32_t point)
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
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

std::string JsonUnescape(std::string_view escaped)
{
    std::string out;
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        // Plain characters, and a backslash that is the last character, are copied unchanged.
        if (c != '\\' || i + 1 >= escaped.size()) {
            out += c;
            continue;
        }
        // Moves onto the escape letter; the loop's own step then goes past it.
        const char next = escaped[++i];
        switch (next) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            long point = Hex4(escaped, i + 1);
            // Not four hex digits: the backslash and u are kept, and the characters after them are
            // copied as plain text on the next turns.
            if (point < 0) {
                out += "\\u";
                break;
            }
            // i now rests on the last of the four digits.
            i += 4;
            // A high surrogate directly followed by another backslash-u escape may pair with it:
            // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (point >= 0xD800 && point <= 0xDBFF && i + 2 < escaped.size() && escaped[i + 1] == '\\'
                && escaped[i + 2] == 'u') {
                const long low = Hex4(escaped, i + 3);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                    // Skips the low half's backslash, u and four digits. A following escape that
                    // is no low surrogate is left for the next turn, and the high half becomes
                    // U+FFFD.
                    i += 6;
                }
            }
            // A lone surrogate is no character: it stands as the replacement character.
            AppendUtf8(out, point >= 0xD800 && point <= 0xDFFF ? 0xFFFD : static_cast<uint32_t>(point));
            break;
        }
        default:
            out += next; // \" \\ \/ and anything else as written
        }
    }
    return out;
}

bool JsonAnswer::Parse(std::string_view utf8)
{
    // Bytes beyond ASCII occur only inside strings: each UTF-8 character there becomes its \uXXXX escape (two for
    // one beyond the Basic Multilingual Plane), which Text decodes back.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return m_doc.Parse(utf8);
    static const char kHex[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(utf8.size() * 2);
    const auto unit = [&escaped](uint32_t code) {
        escaped += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            escaped += kHex[(code >> shift) & 0x0F];
    };
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            escaped += utf8[i++];
            continue;
        }
        // Sequence length comes from the lead byte; a stray continuation byte (0x80 to 0xBF)
        // counts as one byte and becomes U+FFFD.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        uint32_t point = length == 1 ? 0xFFFD : byte & (length == 4 ? 0x07u : length == 3 ? 0x0Fu : 0x1Fu);
        for (size_t k = 1; k < length; ++k)
            point = i + k < utf8.size() ? (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu) : 0xFFFD;
        i += length;
        // U+1F600 becomes the escapes for D83D and DE00, which JsonUnescape joins back.
        if (point >= 0x10000 && point < 0x110000) {
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            unit(point < 0x10000 ? point : 0xFFFD);
        }
    }
    return m_doc.Parse(escaped);
}

// strtoll skips leading spaces and stops at the first non-digit, so "42px" gives 42; text with no
// number at its start gives 0.
long long JsonAnswer::Number(std::string_view path) const
{
    const std::string text = m_doc.GetText(path);
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() ? number : 0;
}

} // namespace kc::wordpress
