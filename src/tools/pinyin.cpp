// Chinese text to Hanyu Pinyin, through the phrase table and the GB2312 reading table.
#include "tools/pinyin.h"

#include "http/traditional_chinese.h"
#include "text/char_helpers.h"
#include "tools/event_pacer.h"
#include "tools/pinyin_phrases.h"
#include "tools/pinyin_table.h"

#include <algorithm>
#include <span>
#include <vector>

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

// The reading of the phrase of these bytes, or empty text when the table has no such phrase.
std::string_view PhraseReading(std::string_view key)
{
    const std::span<const PinyinPhrase> phrases = PinyinPhrases();
    const std::string_view blob = PinyinPhraseText();
    const auto keyOf = [&](const PinyinPhrase& phrase) { return blob.substr(phrase.keyAt, phrase.keyLength); };
    const auto it = std::lower_bound(phrases.begin(), phrases.end(), key,
        [&](const PinyinPhrase& phrase, std::string_view wanted) { return keyOf(phrase) < wanted; });
    if (it == phrases.end() || keyOf(*it) != key)
        return {};
    return blob.substr(it->readingAt, it->readingLength);
}

// The reading of each character of text, at the byte offset where the character starts (empty elsewhere and
// for characters without one). With kByPhrase a phrase starting at a character, the longest one, reads its
// characters; the phrase table holds two-byte characters only, so a phrase never spans a line break.
std::vector<std::string_view> Readings(std::string_view text, PinyinRule rule)
{
    std::vector<std::string_view> readings(text.size() + 1);
    const auto most = static_cast<size_t>(PinyinPhraseMostChars());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = text::CharLength(text, pos);
        const std::string_view own = PinyinReading(text.substr(pos, length));
        if (own.empty() || rule == PinyinRule::kFirstReading) {
            readings[pos] = own;
            pos += length;
            continue;
        }
        // The characters with a reading that follow, two bytes each, as far as the longest phrase reaches.
        size_t chars = 1;
        while (chars < most && pos + chars * 2 + 2 <= text.size()
            && !PinyinReading(text.substr(pos + chars * 2, 2)).empty() && text::CharLength(text, pos + chars * 2) == 2)
            ++chars;
        for (; chars >= 2; --chars) {
            std::string_view phrase = PhraseReading(text.substr(pos, chars * 2));
            if (phrase.empty())
                continue;
            for (size_t c = 0; c < chars; ++c) {
                const size_t space = phrase.find(' ');
                readings[pos + c * 2] = phrase.substr(0, space);
                phrase = space == std::string_view::npos ? std::string_view() : phrase.substr(space + 1);
            }
            break;
        }
        if (chars < 2) {
            readings[pos] = own;
            pos += length;
        } else {
            pos += chars * 2;
        }
    }
    return readings;
}

} // namespace

std::string_view PinyinReading(std::string_view character)
{
    if (text::CharLength(character, 0) != 2)
        return {};
    return Gb2312Reading(static_cast<unsigned char>(character[0]), static_cast<unsigned char>(character[1]));
}

std::string ToPinyin(
    std::string_view text, int caseMode, bool firstLettersOnly, std::string_view separator, PinyinRule rule)
{
    if (caseMode < kPinyinFirstCapital || caseMode > kPinyinLower)
        return {};
    // Readings are looked up on the simplified text (a traditional character and its simplified form take the
    // same bytes), and characters without one are copied from the text as it came.
    const std::string simplified = http::ToSimplifiedChinese(text);
    const std::vector<std::string_view> readings = Readings(simplified, rule);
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
        const std::string_view reading = readings[pos];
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
