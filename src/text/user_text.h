// Text files the user hands the program (lists, category names, site lines, time points): read in whichever
// encoding they were saved, and written back in the same encoding with the same line breaks.
#pragma once

#include "text/text_encoding.h"

#include <limits>
#include <string>
#include <string_view>

namespace kc::text {

// How a user's text file was written: enough to write it back the way the user's editor left it.
struct TextFileFormat {
    int encoding = kEncodingGbk; // kEncodingGbk, kEncodingUtf8, kEncodingUtf16Le or kEncodingUtf16Be
    bool byteOrderMark = false;
    std::string lineBreak = "\r\n"; // "\r\n", "\n" or "\r": the break most of its lines end with
    bool breakAtEnd = false; // its last line ends with a break too

    bool operator==(const TextFileFormat&) const = default;
};

// The internal text of a user's text file given as its bytes. A byte-order mark decides (UTF-8, UTF-16LE,
// UTF-16BE) and is not part of the text; without one, bytes that are well-formed UTF-8 and not plain ASCII are
// UTF-8; anything else is GBK, its bytes taken as they stand. This is the article reader's automatic detection
// without its look at an HTML charset declaration, and with UTF-8 meaning well-formed UTF-8 (four-byte
// characters included, overlong and broken sequences not), so a GBK list is never read through a converter
// that would replace its characters. Line breaks stay as they are; the text ends at its first zero byte.
// format (optional) receives how the file was written.
std::string ReadUserText(std::string_view bytes, TextFileFormat* format = nullptr);

// The same for the regular file at path (internal text); text is empty unless the result is kRead.
RegularFile ReadUserTextFile(std::string_view path, std::string& text, TextFileFormat* format = nullptr,
    size_t most = std::numeric_limits<size_t>::max());

// The bytes of a file holding text in format: every line break of text (CR LF, LF or CR) becomes format's
// break, a break follows the last line when format says its last line had one, and the text is encoded with
// its byte-order mark (which an emptied file keeps). Read back with ReadUserText, the bytes give text (with
// format's breaks) and format.
std::string UserTextBytes(std::string_view text, const TextFileFormat& format);

} // namespace kc::text
