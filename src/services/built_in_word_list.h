// The built-in word list of the keyword extractor, compiled into the program.
#pragma once

#include <string_view>

namespace kc::services {

// The word list as internal text (GBK): each word between single spaces, the longest first. Part of the
// executable, so an installed or copied program has it without any data file.
std::string_view BuiltInWordList();

} // namespace kc::services
