// The published address of an article, read from the back end's answer to its submission.
#pragma once

#include <string>
#include <string_view>

namespace kc::ecshop {

// The address the back end pushes ("push_zzbaidu('" … "'"), else the link of the answer's "查看文档" anchor,
// made absolute against page, the address the answer came from (a later release links "../article.php?id=N" from
// the back end's folder). Only an http or https address counts: empty text when the answer has neither or names
// something else ("javascript:…"). A 2.7.3 back end's answer names no address at all.
std::string ArticleAddressFromAnswer(std::string_view answer, std::string_view page);

// The front-end address of the article with that id (found in the shop's list when no answer told it).
std::string ArticleAddressOfId(std::string_view domain, bool useHttps, int id);

} // namespace kc::ecshop
