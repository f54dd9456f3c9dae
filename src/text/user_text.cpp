// Reading a user's text file in its own encoding, and writing it back the same way.
#include "text/user_text.h"

#include "text/gb18030_fast_path.h"

#include <array>
#include <cstdint>
#include <optional>

namespace kc::text {
namespace {

struct Mark {
    std::string_view bytes;
    int encoding;
};

constexpr std::array<Mark, 3> kMarks = {{
    {"\xEF\xBB\xBF", kEncodingUtf8},
    {"\xFF\xFE", kEncodingUtf16Le},
    {"\xFE\xFF", kEncodingUtf16Be},
}};

std::string UpToFirstZero(std::string text)
{
    if (const size_t zero = text.find('\0'); zero != std::string::npos)
        text.resize(zero);
    return text;
}

// The break most lines of text end with (the first one seen on a tie), and whether the text ends with one.
void DetectBreaks(std::string_view text, TextFileFormat& format)
{
    // Counts of CR LF, LF and CR, and the order in which each was first seen.
    std::array<size_t, 3> counts{};
    std::array<size_t, 3> firstSeen{SIZE_MAX, SIZE_MAX, SIZE_MAX};
    for (size_t i = 0; i < text.size(); ++i) {
        int kind = -1;
        if (text[i] == '\r') {
            kind = i + 1 < text.size() && text[i + 1] == '\n' ? 0 : 2;
            if (kind == 0)
                ++i;
        } else if (text[i] == '\n') {
            kind = 1;
        }
        if (kind < 0)
            continue;
        if (counts[static_cast<size_t>(kind)]++ == 0)
            firstSeen[static_cast<size_t>(kind)] = i;
    }
    static constexpr std::array<std::string_view, 3> kBreaks = {"\r\n", "\n", "\r"};
    size_t best = 0;
    for (size_t kind = 1; kind < 3; ++kind) {
        if (counts[kind] > counts[best] || (counts[kind] == counts[best] && firstSeen[kind] < firstSeen[best]))
            best = kind;
    }
    // A file of one line has no break to go by: the program's own files end their lines with CR LF.
    format.lineBreak = counts[best] > 0 ? std::string(kBreaks[best]) : std::string("\r\n");
    format.breakAtEnd = !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

} // namespace

std::string ReadUserText(std::string_view bytes, TextFileFormat* format)
{
    TextFileFormat found;
    std::string text;
    bool decided = false;
    for (const Mark& mark : kMarks) {
        if (bytes.starts_with(mark.bytes)) {
            // LoadText skips the mark of the encoding it is asked for, exactly as its own detection does.
            // A file of nothing but its mark is empty (LoadText would give the mark's bytes back as text).
            int applied = mark.encoding;
            if (bytes.size() > mark.bytes.size())
                text = LoadText({}, mark.encoding, &applied, bytes);
            found.encoding = applied;
            found.byteOrderMark = applied == mark.encoding;
            decided = true;
            break;
        }
    }
    if (!decided) {
        Utf8Stats stats;
        if (std::optional<std::string> utf8 = Utf8ToGb18030Fast(bytes, &stats); utf8 && stats.multiByte) {
            text = UpToFirstZero(std::move(*utf8));
            found.encoding = kEncodingUtf8;
        } else {
            text = UpToFirstZero(std::string(bytes));
            found.encoding = kEncodingGbk;
        }
    }
    if (format) {
        DetectBreaks(text, found);
        *format = std::move(found);
    }
    return text;
}

RegularFile ReadUserTextFile(std::string_view path, std::string& text, TextFileFormat* format, size_t most)
{
    std::string bytes;
    const RegularFile read = ReadRegularFile(path, bytes, most);
    text = read == RegularFile::kRead ? ReadUserText(bytes, format) : std::string();
    return read;
}

std::string UserTextBytes(std::string_view text, const TextFileFormat& format)
{
    std::string lines;
    lines.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // CR and LF are never part of a multi-byte character of internal text.
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            lines += format.lineBreak;
        } else {
            lines += text[i];
        }
    }
    if (format.breakAtEnd && !lines.empty() && !lines.ends_with(format.lineBreak))
        lines += format.lineBreak;
    std::string bytes;
    SaveText({}, lines, format.encoding, &bytes, true);
    // The mark goes in front of an emptied file too: the user's editor still opens it in its encoding.
    if (format.byteOrderMark) {
        for (const Mark& mark : kMarks) {
            if (mark.encoding == format.encoding)
                bytes.insert(0, mark.bytes);
        }
    }
    return bytes;
}

} // namespace kc::text
