// Rebuilding a shop's sitemap through its own back end ("sitemap.php"), with the frequencies and priorities the
// shop keeps: the form is read first and posted back as it stands.
#pragma once

#include "backend/back_end_types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::ecshop {

// The fields of the back end's sitemap form.
inline constexpr std::string_view kSitemapFields[] = {"homepage_changefreq", "homepage_priority", "category_changefreq",
    "category_priority", "content_changefreq", "content_priority"};

using backend::SitemapResult;

// The form's fields as the page holds them: each input's value (the hidden ones included, the buttons left out),
// then each select's selected option (its first when none is selected).
std::vector<std::pair<std::string, std::string>> SitemapFormFields(std::string_view page);

// Reads the sitemap form with the site's session (the site is logged in) and posts it back; the shop then writes
// sitemaps.xml. Rebuilt when the answer says "站点地图已经生成到相应目录下"; its "生成站点地图失败" and any other
// answer are the reason.
SitemapResult RebuildSitemap(sites::SiteConfig& site);

} // namespace kc::ecshop
