// Control characters of outside text escaped for terminals and logs.
#include "text/control_chars.h"

#include "text/char_helpers.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kc::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The code points beyond ASCII that are shown escaped.
bool IsHiddenCodePoint(unsigned cp)
{
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E)
        || (cp >= 0x2066 && cp <= 0x2069);
}

std::string CodePointEscape(unsigned cp)
{
    std::string out = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHex[(cp >> shift) & 0xF];
    return out;
}

std::string ByteEscape(unsigned char byte)
{
    std::string out = "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    return out;
}

// Whether a byte of text at pos is a control byte shown escaped: C0 but TAB and LF, a CR without its LF, DEL.
bool IsHiddenByte(std::string_view text, size_t pos)
{
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '\t' || byte == '\n')
        return false;
    if (byte == '\r')
        return pos + 1 >= text.size() || text[pos + 1] != '\n';
    return byte < 0x20 || byte == 0x7F;
}

// The GB18030 four-byte sequences of the hidden code points (none of them is in GBK), with their code points.
const std::vector<std::pair<std::string, unsigned>>& HiddenFourByteSequences()
{
    static const std::vector<std::pair<std::string, unsigned>> sequences = [] {
        std::vector<std::pair<std::string, unsigned>> out;
        for (unsigned cp = 0x80; cp <= 0x206F; ++cp) {
            if (!IsHiddenCodePoint(cp))
                continue;
            std::string utf16;
            utf16 += static_cast<char>(cp >> 8);
            utf16 += static_cast<char>(cp & 0xFF);
            const std::string bytes = ConvertCharset(utf16, "UTF-16BE", kInternalCharset);
            if (bytes.size() == 4)
                out.emplace_back(bytes, cp);
        }
        return out;
    }();
    return sequences;
}

} // namespace

std::string EscapeControlCharacters(std::string_view internal)
{
    std::string out;
    out.reserve(internal.size());
    for (size_t pos = 0; pos < internal.size();) {
        const size_t length = CharLength(internal, pos);
        if (length == 1 && IsHiddenByte(internal, pos)) {
            out += ByteEscape(static_cast<unsigned char>(internal[pos]));
        } else if (length == 4) {
            const std::string_view sequence = internal.substr(pos, 4);
            const auto& hidden = HiddenFourByteSequences();
            const auto found = std::find_if(
                hidden.begin(), hidden.end(), [sequence](const auto& entry) { return entry.first == sequence; });
            if (found != hidden.end())
                out += CodePointEscape(found->second);
            else
                out.append(sequence);
        } else {
            out.append(internal.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

std::string EscapeControlCharactersUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            if (IsHiddenByte(utf8, pos))
                out += CodePointEscape(byte);
            else
                out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        // The two- and three-byte forms of the hidden code points: C2 80..9F, D8 9C, E2 80 8E/8F/AA..AE, E2 81 A6..A9.
        if (byte == 0xC2 && pos + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[pos + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += CodePointEscape(next);
                pos += 2;
                continue;
            }
        }
        if (byte == 0xD8 && pos + 1 < utf8.size() && static_cast<unsigned char>(utf8[pos + 1]) == 0x9C) {
            out += CodePointEscape(0x061C);
            pos += 2;
            continue;
        }
        if (byte == 0xE2 && pos + 2 < utf8.size()) {
            const auto second = static_cast<unsigned char>(utf8[pos + 1]);
            const auto third = static_cast<unsigned char>(utf8[pos + 2]);
            const unsigned cp = 0x2000 | ((second & 0x3F) << 6) | (third & 0x3F);
            if ((second == 0x80 || second == 0x81) && (third & 0xC0) == 0x80 && IsHiddenCodePoint(cp)) {
                out += CodePointEscape(cp);
                pos += 3;
                continue;
            }
        }
        out += static_cast<char>(byte);
        ++pos;
    }
    return out;
}

size_t IncompleteUtf8Tail(std::string_view utf8)
{
    // Look back over at most three continuation bytes for the lead byte of the last character.
    for (size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const auto byte = static_cast<unsigned char>(utf8[utf8.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        size_t needed = 1;
        if ((byte & 0xE0) == 0xC0)
            needed = 2;
        else if ((byte & 0xF0) == 0xE0)
            needed = 3;
        else if ((byte & 0xF8) == 0xF0)
            needed = 4;
        return needed > back ? back : 0;
    }
    return 0;
}

} // namespace kc::text
