// File-name cleaning over internal text.
#include "log/file_name_cleaning.h"

#include "text/char_helpers.h"
#include "text/native_path.h"

#include <cstdint>

namespace kc::log {

std::string CleanFileName(std::string_view raw)
{
    // A byte that begins no character (a title read in the wrong encoding) becomes "?", and so "？", instead
    // of a broken character in the name.
    const std::string valid = text::ValidInternalText(raw);
    const std::string_view name = valid;
    std::string out;
    out.reserve(name.size() + 8);
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
            // A multi-byte character: four bytes when the second is a digit, else two.
            const auto second = static_cast<unsigned char>(name[i + 1]);
            const size_t length = (second >= 0x30 && second <= 0x39 && i + 3 < name.size()) ? 4 : 2;
            out.append(name.substr(i, length));
            i += length;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\xA3\xDC"; // ＼
            break;
        case '/':
            out += "\xA3\xAF"; // ／
            break;
        case ':':
            out += "\xA3\xBA"; // ：
            break;
        case '*':
            out += "\xA3\xAA"; // ＊
            break;
        case '?':
            out += "\xA3\xBF"; // ？
            break;
        case '|':
            out += "\xA3\xFC"; // ｜
            break;
        case '<':
            out += "\xA3\xBC"; // ＜
            break;
        case '>':
            out += "\xA3\xBE"; // ＞
            break;
        case '"':
            break;
        default:
            // Control characters (CR, LF and TAB among them) have no place in a file name.
            if (c >= 0x20 && c != 0x7F)
                out += static_cast<char>(c);
            break;
        }
        ++i;
    }
    return out;
}

namespace {

size_t NativeBytes(std::string_view internal)
{
    return text::NativePath(internal).native().size();
}

// FNV-1a: a short, stable mark of a whole name.
uint32_t NameHash(std::string_view name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::string BoundedFileName(std::string_view cleanedName, std::string_view extension)
{
    std::string whole(cleanedName);
    whole.append(extension);
    if (NativeBytes(whole) <= kMostFileNameBytes)
        return whole;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string mark = "~";
    const uint32_t hash = NameHash(cleanedName);
    for (int shift = 28; shift >= 0; shift -= 4)
        mark += kHex[(hash >> shift) & 0xF];
    mark.append(extension);
    const size_t room = kMostFileNameBytes - std::min(kMostFileNameBytes, NativeBytes(mark));
    // Whole characters, as long as their file-system form fits; a UTF-8 character takes at most four bytes per
    // character of internal text, so the walk stops soon after the room is used.
    std::string kept;
    size_t used = 0;
    for (size_t pos = 0; pos < cleanedName.size();) {
        const size_t length = text::CharLength(cleanedName, pos);
        const size_t bytes = NativeBytes(cleanedName.substr(pos, length));
        if (used + bytes > room)
            break;
        kept.append(cleanedName.substr(pos, length));
        used += bytes;
        pos += length;
    }
    return kept + mark;
}

} // namespace kc::log
