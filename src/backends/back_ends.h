// The one place that knows every kind of site: a site's back end by its kind.
#pragma once

#include "backend/back_end.h"

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::backends {

// The back end of a kind, and of a site (its "后台类型"; a value that names no kind is an EcShop site, as a site
// without the key is).
const backend::BackEnd& BackEndOfKind(backend::SiteKind kind);
const backend::BackEnd& BackEndOf(const sites::SiteConfig& site);

// The site's kind as its record holds it.
backend::SiteKind KindOf(const sites::SiteConfig& site);

} // namespace kc::backends
