// Table-driven converters between UTF-16 (either byte order) and GB18030, for reading and writing "Unicode"
// files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kc::text {

// Converts UTF-16 (little-endian unless bigEndian) to GB18030 with the same result as the ICU converter. A
// byte-order mark is a character like any other here (ICU's UTF-16LE and UTF-16BE converters keep it too).
// Gives nothing for an odd byte count or a surrogate without its partner: the caller then uses the general
// converter, which decides how damaged input is replaced. Lets window events run once per megabyte.
std::optional<std::string> Utf16ToGb18030Fast(std::string_view utf16, bool bigEndian);

// Converts GB18030 to UTF-16 (little-endian unless bigEndian) with the same result as the ICU converter,
// writing no byte-order mark. Gives nothing for a byte that starts no character, a character cut short or a
// code ICU maps one way only or not at all. Lets window events run once per megabyte.
std::optional<std::string> Gb18030ToUtf16Fast(std::string_view gb, bool bigEndian);

} // namespace kc::text
