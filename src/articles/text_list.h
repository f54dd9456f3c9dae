// The two forms of a list setting: the lines of one text, or the path of an existing file holding them.
#pragma once

#include "text/user_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace kc::articles {

// The lines of a text: CR LF, a lone LF and a lone CR each end a line (files written on any system). An empty
// text has no line; a break at the very end adds no empty last line; empty lines in between are kept.
std::vector<std::string> SplitLines(std::string_view text);

// The pieces of text between separators (matched only on character boundaries): none for an empty text, no
// empty last piece after a separator at the very end; the whole text when the separator is empty.
std::vector<std::string> SplitAt(std::string_view text, std::string_view separator);

// The text without ASCII spaces, tabs, CR, LF and full-width spaces at either end.
std::string TrimSpaces(std::string_view text);

// True when the text is one line naming an existing file (internal-text path); a folder is not one.
bool NamesExistingPath(std::string_view text);

// The lines of a list file, read in its own encoding (UTF-8, UTF-16 with its mark, or GBK: text::ReadUserText);
// none when the file cannot be read. format (optional) receives how the file was written.
std::vector<std::string> ReadListFile(std::string_view path, text::TextFileFormat* format = nullptr);

// Replaces the list file at path by text (lines separated by any line break) written in format, as a whole: a
// crash mid-write leaves the old list or the new one, never half of it. False when it could not be written.
bool WriteListFile(std::string_view path, std::string_view text, const text::TextFileFormat& format);

} // namespace kc::articles
