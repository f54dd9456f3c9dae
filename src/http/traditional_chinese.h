// Simplified to traditional Chinese character mapping and back, used by the random text and pinyin tools.
#pragma once

#include <string>
#include <string_view>

namespace kc::http {

// Maps every simplified Chinese character of internal text that has a traditional form of the same
// byte length to that form; everything else is kept. The result has the byte length of the input.
std::string ToTraditionalChinese(std::string_view text);

// The reverse: every traditional character of the same table back to its simplified form (of two simplified
// characters with one traditional form, the one of GB2312). The result has the byte length of the input.
std::string ToSimplifiedChinese(std::string_view text);

} // namespace kc::http
