// The reading of every Chinese character of GB2312, generated from ICU's data (data/make_pinyin_table.py).
#pragma once

#include <cstdint>
#include <string_view>

namespace kc::tools {

// The reading of the two-byte character lead, trail: lower-case ASCII letters without tone ("zhong", "lv"),
// or empty text when the character is not one of the 6763 Chinese characters of GB2312 (first byte B0 to F7,
// second byte A1 to FE).
std::string_view Gb2312Reading(unsigned char lead, unsigned char trail);

} // namespace kc::tools
