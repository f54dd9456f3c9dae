// Making a file name out of a site label and a title.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kc::log {

// Replaces each of \ / : * ? | < > by its full-width form and removes double quotes and control characters (CR,
// LF and TAB among them); a byte that begins no character of internal text becomes "？" as well.
// Works character by character, so a two-byte character whose second byte happens to be "\" or "|"
// is kept whole.
std::string CleanFileName(std::string_view name);

// The longest file name, in bytes of the file system's form (UTF-8), that the program makes out of shops' and
// sites' text: well below the 255 bytes a name may take, leaving room for the temporary name of a replacement.
inline constexpr std::size_t kMostFileNameBytes = 200;

// cleanedName + extension as a file name of at most kMostFileNameBytes bytes on disk: a longer name is cut
// at a character and ends in "~" and eight hexadecimal digits of a hash of the whole name, so two long names
// that share their beginning still name two files. Internal text in and out.
std::string BoundedFileName(std::string_view cleanedName, std::string_view extension);

} // namespace kc::log
