// Chinese text to Hanyu Pinyin: each Chinese character becomes its reading (by phrase), everything else stays.
#pragma once

#include <string>
#include <string_view>

namespace kc::tools {

// How ToPinyin writes the readings.
enum PinyinCase : int {
    kPinyinNone = 0, // no mode chosen: the result is empty
    kPinyinFirstCapital = 1, // the first letter of the text's first reading in upper case, the rest as read
    kPinyinEachCapital = 2, // the first letter of every reading in upper case
    kPinyinUpper = 3, // every reading in upper case
    kPinyinLower = 4, // the readings as read (lower case)
};

// How a character with several readings is read.
enum class PinyinRule {
    kByPhrase, // by the phrase it stands in (重庆 chong qing, 银行 yin hang), else by its own reading
    kFirstReading, // every character by its own (first) reading, whatever its neighbours (重庆 zhong qing)
};

// The reading of the character at the start of text (internal text), or empty text when it has none.
std::string_view PinyinReading(std::string_view character);

// The text with each Chinese character replaced by its reading, cased by caseMode (a PinyinCase), or by the
// reading's first letter with firstLettersOnly. Traditional characters read as their simplified forms. With
// kByPhrase the longest phrase of the phrase table that starts at a character gives the readings of its
// characters; a character in no phrase has its own reading. Within a line, separator stands between two
// readings and between a reading and a neighbouring character without one, never at the start or end of a
// line; characters without a reading are copied as they are. Lines are kept: every line break (CR LF, LF or
// CR) becomes CR LF, a break at the very end included. Empty for caseMode kPinyinNone or out of range.
std::string ToPinyin(std::string_view text, int caseMode, bool firstLettersOnly, std::string_view separator = " ",
    PinyinRule rule = PinyinRule::kByPhrase);

// The text without every character that is not an ASCII letter; with keepSpaces the ASCII spaces stay, with
// keepLineBreaks the CR and LF bytes. A two- or four-byte character goes whole, whatever its bytes look like.
std::string KeepLettersOnly(std::string_view text, bool keepSpaces, bool keepLineBreaks);

} // namespace kc::tools
