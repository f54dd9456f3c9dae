// The MD5 digest some outside services want as a request checksum.
#pragma once

#include <string>
#include <string_view>

namespace kc::services {

// The MD5 digest of bytes as 32 lower-case hexadecimal digits; empty when the digest cannot be made.
std::string Md5Hex(std::string_view bytes);

} // namespace kc::services
