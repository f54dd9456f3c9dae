// The pieces every report page of the program is made of: escaping, the page's head with a content security
// policy that lets nothing run or load, the sanitiser of article bodies and the visible text of an answer page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kc::run {

// Escaped for HTML: UTF-8 as it stands, or internal text (Html) converted to UTF-8 first.
std::string Escape(std::string_view utf8);
std::string Html(std::string_view internal);

// The start of a report page up to and including <body>: UTF-8, a content security policy that allows no
// script and no load from anywhere but data: pictures, no referrer, the title and the shared style plus style.
std::string ReportHead(std::string_view utf8Title, std::string_view style = {});

// A body as the page shows it (UTF-8 in and out): only plain formatting elements and their harmless
// attributes stay; scripts, styles, frames, forms, event and style attributes, comments and any link that
// is not http, https or mailto go; script-like elements go with their content; tags are balanced, so a body
// cannot close the page's own elements. imageSource gives the src an image may keep (a data: address of a
// picture the shop holds); an empty answer shows the image as its address in text, so opening the page
// fetches nothing.
std::string SafeBodyHtml(std::string_view body, const std::function<std::string(std::string_view src)>& imageSource);

// The visible text of an answer page (UTF-8): tags, scripts and styles gone, white space folded, cut to
// maxChars characters (" …" added when cut).
std::string AnswerText(std::string_view utf8Page, size_t maxChars = 600);

std::string Base64(std::string_view bytes);

// True when href is an http, https or mailto link (the only links a report keeps).
bool SafeLink(std::string_view href);

} // namespace kc::run
