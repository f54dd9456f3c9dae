// Which characters a shop can store, and the text it is sent with the others dealt with.
//
// A GBK shop stores only the characters of GBK: a GB18030 four-byte sequence sent to it is read as two
// broken characters and stored as "?2?6". A UTF-8 shop's tables hold MySQL's three-byte utf8: a character
// beyond the Basic Multilingual Plane (emoji, the rarer Han characters) is stored as "????". So nothing the
// shop cannot store is sent as it is: in HTML it becomes a numeric character reference, which the shop keeps
// and every browser shows as the character; a plain field (title, keywords, author, description) cannot carry
// one, so the character is left out there.
#pragma once

#include <string>
#include <string_view>

namespace kc::ecshop {

// True when a shop of that encoding stores the character (internal text, one character).
bool ShopStoresCharacter(std::string_view character, bool utf8Shop);

// The text without the characters the shop cannot store; dropped (when given) receives them, in order.
std::string WithoutUnstorable(std::string_view text, bool utf8Shop, std::string* dropped = nullptr);

// The HTML with each character the shop cannot store as a numeric character reference ("&#131072;").
std::string WithUnstorableAsReferences(std::string_view html, bool utf8Shop);

} // namespace kc::ecshop
