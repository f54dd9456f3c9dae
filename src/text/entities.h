// Decoding the HTML character references that occur in article bodies and answer pages, and escaping text
// for HTML.
#pragma once

#include <string>
#include <string_view>

namespace kc::text {

// Decodes forty common named references (any case; "&amp;" first, so "&amp;lt;" becomes "<") and the
// numeric references "&#NNNN;" and "&#xHHHH;" into internal text.
std::string DecodeCommonEntities(std::string_view text);

// Escapes & < > " ' for HTML text and attribute values, as PHP's htmlspecialchars with ENT_QUOTES writes
// them ("&#039;" for the apostrophe). Safe on GBK/GB18030 and UTF-8 bytes: no byte of a multi-byte
// character is one of the five.
std::string EscapeHtml(std::string_view text);

} // namespace kc::text
