// Chinese text to Hanyu Pinyin: each Chinese character of GB2312 becomes its reading, everything else stays.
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

// The reading of the character at the start of text (internal text), or empty text when it has none.
std::string_view PinyinReading(std::string_view character);

// The text with each Chinese character of GB2312 replaced by its reading, cased by caseMode (a PinyinCase),
// or by the reading's first letter with firstLettersOnly. Within a line, separator stands between two
// readings and between a reading and a neighbouring character without one, never at the start or end of a
// line; characters without a reading are copied as they are. Lines are kept: every line break (CR LF, LF or
// CR) becomes CR LF, a break at the very end included. Empty for caseMode kPinyinNone or out of range.
std::string ToPinyin(std::string_view text, int caseMode, bool firstLettersOnly, std::string_view separator = " ");

// The text without every character that is not an ASCII letter; with keepSpaces the ASCII spaces stay, with
// keepLineBreaks the CR and LF bytes. A two- or four-byte character goes whole, whatever its bytes look like.
std::string KeepLettersOnly(std::string_view text, bool keepSpaces, bool keepLineBreaks);

} // namespace kc::tools
