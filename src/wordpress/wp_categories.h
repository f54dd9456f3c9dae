// A WordPress site's categories: the whole tree read (every page, parents before children), categories created
// under a parent and deleted for good.
#pragma once

#include "backend/back_end_types.h"
#include "sites/site_config.h"
#include "wordpress/wp_site.h"

#include <functional>
#include <string>
#include <vector>

namespace kc::wordpress {

struct WpCategory {
    int id = 0;
    std::string name; // UTF-8, as stored
    int parent = 0;
};

// Every category of the site; false when they could not be read.
bool ReadAllCategories(sites::SiteConfig& site, const WpSession& session, std::vector<WpCategory>& categories);

// The tree items of the categories, each parent before its children (the site's order among siblings);
// keptChecks stay checked. Every WordPress category takes posts: none is locked.
std::vector<backend::CategoryItem> CategoryItemsOf(
    const std::vector<WpCategory>& categories, const std::vector<int>& keptChecks);

backend::CategoryCreation CreateWpCategories(sites::SiteConfig& site,
    const std::vector<backend::CategoryEntry>& entries, const std::vector<size_t>& picks,
    const std::function<bool(const std::string& name, const backend::CategoryCreation&)>& step);

backend::CategoryDeletion DeleteWpCategories(
    sites::SiteConfig& site, int start, int end, const std::function<bool(const backend::CategoryDeletion&)>& step);

} // namespace kc::wordpress
