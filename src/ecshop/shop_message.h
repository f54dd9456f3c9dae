// The message of the back end's message page ("系统信息"): what the shop says when it refuses a form.
#pragma once

#include <string>
#include <string_view>

namespace kc::ecshop {

// The text of the bold cell that carries the message of a "系统信息" page (internal text, tags gone,
// references decoded, white space folded, cut to maxChars characters); empty when the page is no message page.
std::string ShopMessage(std::string_view page, size_t maxChars = 120);

} // namespace kc::ecshop
