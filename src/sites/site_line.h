// Sites as lines of text, for importing many at once, and the copy of one site's options to others.
#pragma once

#include "sites/site_config.h"

#include <string_view>

namespace kc::sites {

// Fields of a site line, separated by "|", in this order: the seventeen of every line, and an optional
// eighteenth, the site's kind ("0" or "ecshop", "1" or "wordpress"; a line without it is an EcShop site).
inline constexpr int kSiteLineFields = 18;

// A number box's text as a count (the leading number, truncated, held to the range of int; 0 when there is
// none) and as an interval in seconds (0 when there is none).
int32_t CountFromText(std::string_view text);
float IntervalFromText(std::string_view text);

// Applies a line "域名|用户|密码|编码|后台目录|安全码|使用HTTPS发布|文章目录|文件过滤|文件编码|更新数量|每篇间隔秒1|
// 每篇间隔秒2|删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型[|后台类型]" to a record. The domain is always
// applied (an empty one too); every other field only when not empty, so the record keeps what it had for the rest.
// Check boxes are checked by "真" and cleared by any other text; numbers are read leniently (unreadable
// text gives 0); the kind is WordPress for "1" or "wordpress", else EcShop; fields after the eighteenth are ignored.
void ApplySiteLine(SiteConfig& site, std::string_view line);

// Gives target the options of source: every setting but the login fields (domain, user, password,
// encoding, admin directory, security code, https), the category tree with its ids and selection, and
// the list's check mark.
void CopySiteOptions(const SiteConfig& source, SiteConfig& target);

} // namespace kc::sites
