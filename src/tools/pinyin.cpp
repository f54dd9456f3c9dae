// Chinese text to Hanyu Pinyin, one character at a time through the GB2312 reading table.
#include "tools/pinyin.h"

#include "text/char_helpers.h"
#include "tools/event_pacer.h"
#include "tools/pinyin_table.h"

namespace kc::tools {
namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

} // namespace

std::string_view PinyinReading(std::string_view character)
{
    if (text::CharLength(character, 0) != 2)
        return {};
    return Gb2312Reading(static_cast<unsigned char>(character[0]), static_cast<unsigned char>(character[1]));
}

std::string ToPinyin(std::string_view text, int caseMode, bool firstLettersOnly, std::string_view separator)
{
    if (caseMode < kPinyinFirstCapital || caseMode > kPinyinLower)
        return {};
    std::string out;
    out.reserve(text.size() * 3);
    int converted = 0; // readings written so far, counted up to 2: only the text's first one is capitalised in mode 1
    bool lineStart = true;
    bool previousRead = false; // the character before, in this line, had a reading
    EventPacer pacer(std::chrono::milliseconds(20), 4096);
    const size_t n = text.size();
    for (size_t pos = 0; pos < n;) {
        pacer.Tick();
        if (IsLineBreak(text[pos])) {
            out += "\r\n";
            pos += (text[pos] == '\r' && pos + 1 < n && text[pos + 1] == '\n') ? 2 : 1;
            lineStart = true;
            previousRead = false;
            continue;
        }
        const size_t length = text::CharLength(text, pos);
        const std::string_view reading = PinyinReading(text.substr(pos, length));
        if (reading.empty()) {
            out.append(text.substr(pos, length));
            previousRead = false;
        } else {
            if (converted < 2)
                ++converted;
            if (!lineStart && !previousRead)
                out.append(separator);
            const size_t from = out.size();
            out.append(firstLettersOnly ? reading.substr(0, 1) : reading);
            if (caseMode == kPinyinUpper) {
                for (size_t i = from; i < out.size(); ++i)
                    out[i] = Upper(out[i]);
            } else if (caseMode == kPinyinEachCapital || (caseMode == kPinyinFirstCapital && converted == 1)) {
                out[from] = Upper(out[from]);
            }
            const size_t next = pos + length;
            if (next < n && !IsLineBreak(text[next]))
                out.append(separator);
            previousRead = true;
        }
        lineStart = false;
        pos += length;
    }
    return out;
}

std::string KeepLettersOnly(std::string_view text, bool keepSpaces, bool keepLineBreaks)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = text::CharLength(text, pos);
        if (length == 1) {
            const char c = text[pos];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (keepSpaces && c == ' ')
                || (keepLineBreaks && IsLineBreak(c)))
                out += c;
        }
        pos += length;
    }
    return out;
}

} // namespace kc::tools
