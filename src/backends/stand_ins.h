// The stand-in of each kind of site, for the dry run: the one place that knows which stand-in serves a kind.
#pragma once

#include "backend/stand_in.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::backends {

// A stand-in of the site's kind, not yet laid out (StandIn::AddSite) nor open. seed makes its sessions its own.
std::unique_ptr<backend::StandIn> StandInOf(const sites::SiteConfig& site, std::uint32_t seed);

// The categories a stand-in is to hold for a site: its stored tree, or, where it has none (fromTree false), its
// checked ids as categories named "分类" and the id.
std::vector<backend::CategoryItem> StandInCategories(const sites::SiteConfig& site, bool& fromTree);

} // namespace kc::backends
