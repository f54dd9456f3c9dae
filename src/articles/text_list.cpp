// Splitting list texts into lines and telling a list file from an inline list.
#include "articles/text_list.h"

#include "config/atomic_file.h"
#include "text/char_helpers.h"
#include "text/markers.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <filesystem>
#include <system_error>

namespace kc::articles {

// Each pass takes the text from start up to the next CR or LF. Because the loop runs only while
// start is below the size, a break at the very end never adds an empty line. For example,
// "a\r\nb\r\n" gives "a" and "b", with start ending at 6.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // CR and LF are below 40 hex, so they are never the second byte of a two-byte character.
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF is skipped as one break; a lone CR or LF is skipped alone.
        // So "a\n\nb" gives "a", "" and "b".
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

std::vector<std::string> SplitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty())
            pieces.emplace_back(text);
        return pieces;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t hit = text::FindText(text, separator, pos);
        if (hit == std::string_view::npos) {
            pieces.emplace_back(text.substr(pos));
            break;
        }
        pieces.emplace_back(text.substr(pos, hit - pos));
        // Steps past the whole separator. A separator at the very end leaves pos equal to the
        // size, so the loop ends without an empty piece. For example, "a,,b," split at "," gives
        // "a", "" and "b".
        pos = hit + separator.size();
    }
    return pieces;
}

std::string TrimSpaces(std::string_view text)
{
    constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
    size_t begin = std::string_view::npos;
    size_t end = 0;
    // Steps by whole characters from CharLength, so the second byte of a two-byte character is
    // never taken for a space on its own. begin marks the first non-space character and end the
    // byte after the last one.
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = text::CharLength(text, pos);
        const std::string_view character = text.substr(pos, length);
        const bool space = character == " " || character == "\t" || character == "\r" || character == "\n"
            || character == kFullWidthSpace;
        if (!space) {
            if (begin == std::string_view::npos)
                begin = pos;
            end = pos + length;
        }
        pos += length;
    }
    // begin still unset means the text was empty or held only spaces, so the result is empty.
    return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin, end - begin));
}

bool NamesExistingPath(std::string_view text)
{
    // A text holding a line break is an inline list and is never taken for a path.
    if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos)
        return false;
    // Only a file: a folder (or a pipe) named on its own is a list of that one line.
    std::error_code error;
    // The error_code overload answers false for a missing or unreachable path instead of throwing.
    return std::filesystem::is_regular_file(text::NativePath(text), error);
}

std::vector<std::string> ReadListFile(std::string_view path, text::TextFileFormat* format)
{
    std::string text;
    text::ReadUserTextFile(path, text, format);
    // An empty text splits into no lines at all.
    return SplitLines(text);
}

bool WriteListFile(std::string_view path, std::string_view text, const text::TextFileFormat& format)
{
    return config::WriteFileAtomically(text::NativePath(path), text::UserTextBytes(text, format));
}

} // namespace kc::articles
