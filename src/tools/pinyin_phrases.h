// The pinyin phrase table generated at build time from a packaged dictionary (data/make_pinyin_phrases.py).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kc::tools {

// One phrase: its GB2312 bytes and its reading (syllables of lower-case letters separated by one space, one per
// character), both as places in PinyinPhraseText().
struct PinyinPhrase {
    std::uint32_t keyAt;
    std::uint32_t keyLength;
    std::uint32_t readingAt;
    std::uint32_t readingLength;
};

// The phrases, sorted by their bytes.
std::span<const PinyinPhrase> PinyinPhrases();
std::string_view PinyinPhraseText();
// The number of characters of the longest phrase.
int PinyinPhraseMostChars();

} // namespace kc::tools
