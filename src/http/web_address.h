// Making an address found in a page absolute, and telling an address a browser may be sent to.
#pragma once

#include <string>
#include <string_view>

namespace kc::http {

// The absolute address of link as the page at base resolves it (RFC 3986: "/x", "../x", "x", "?q", "//host/x"),
// its dot segments removed. Empty when the result would not be an http or https address with a host
// ("javascript:…", "data:…", "mailto:…", a base that is not one) or when link holds white space inside, control
// characters, quotes or angle brackets: an address from a shop's answer is only ever kept when it is plainly a
// web page's. White space round link is ignored.
std::string AbsoluteWebAddress(std::string_view base, std::string_view link);

// True when address is an absolute http or https address with a host, in the form AbsoluteWebAddress keeps.
bool IsWebAddress(std::string_view address);

} // namespace kc::http
