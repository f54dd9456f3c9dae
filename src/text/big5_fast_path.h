// Table-driven converters between Big5 (ICU's "Big5", Windows code page 950) and GB18030, for reading and
// writing Big5 files and pages. Big5-HKSCS stays with the general converter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kc::text {

// Converts Big5 to GB18030 with the same result as the ICU converter. Gives nothing for a byte that starts
// no character, a code cut short or a code ICU reads as no character: the caller then uses the general
// converter, which decides how such bytes are replaced. Lets window events run once per megabyte.
std::optional<std::string> Big5ToGb18030Fast(std::string_view big5);

// Converts GB18030 to Big5 with the same result as the ICU converter. Gives nothing for a character Big5
// cannot hold (which ICU replaces) and for GB18030 the tables do not read (see ReadGb18030). Lets window
// events run once per megabyte.
std::optional<std::string> Gb18030ToBig5Fast(std::string_view gb);

} // namespace kc::text
