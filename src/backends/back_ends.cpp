// The table of kinds.
#include "backends/back_ends.h"

#include "ecshop/ecshop_back_end.h"
#include "sites/site_config.h"
#include "wordpress/wordpress_back_end.h"

namespace kc::backends {

const backend::BackEnd& BackEndOfKind(backend::SiteKind kind)
{
    // kEcShop breaks out so that the return after the switch also covers a value outside the enum.
    switch (kind) {
    case backend::SiteKind::kWordPress:
        return wordpress::WordPress();
    case backend::SiteKind::kEcShop:
        break;
    }
    return ecshop::EcShop();
}

backend::SiteKind KindOf(const sites::SiteConfig& site)
{
    // A backEndKind of neither 0 nor 1 falls back to EcShop.
    return backend::KindOfValue(site.backEndKind).value_or(backend::SiteKind::kEcShop);
}

const backend::BackEnd& BackEndOf(const sites::SiteConfig& site)
{
    return BackEndOfKind(KindOf(site));
}

} // namespace kc::backends
