// The character tables of the random text generator, generated from data/chars-*.txt (data/make_hanzi_tables.py).
#pragma once

#include <string_view>

namespace kc::tools {

// Table 0: the 498 most frequent Chinese characters, most frequent first; 1: the 2500 frequently used
// characters of the 1988 list of modern Chinese; 2: its 1000 less frequently used ones. Each is a run of
// two-byte GBK characters without separators. Any other number gives table 0.
std::string_view HanziTable(int table);

} // namespace kc::tools
