// The table of stand-ins by kind, and the categories a site's stand-in holds.
#include "backends/stand_ins.h"

#include "backends/back_ends.h"
#include "config/item_list.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/ecshop_stand_in.h"
#include "sites/site_config.h"
#include "text/literal.h"
#include "wordpress/sandbox/wp_stand_in.h"

namespace kc::backends {

std::unique_ptr<backend::StandIn> StandInOf(const sites::SiteConfig& site, std::uint32_t seed)
{
    switch (KindOf(site)) {
    case backend::SiteKind::kWordPress:
        return std::make_unique<wordpress::WpStandIn>(seed);
    case backend::SiteKind::kEcShop:
        break;
    }
    return std::make_unique<ecshop::EcShopStandIn>(seed);
}

std::vector<backend::CategoryItem> StandInCategories(const sites::SiteConfig& site, bool& fromTree)
{
    // The stored tree wins whenever it yields at least one item; the checked ids are read only
    // when it yields none.
    std::vector<backend::CategoryItem> items = ecshop::CategoriesOfTree(config::SplitTreeItems(site.categoryData));
    // fromTree is set before either return, so the caller may read it on both paths.
    fromTree = !items.empty();
    if (fromTree)
        return items;
    // Each id becomes an item with value id and text "分类" followed by it: id 7 gives "分类7", which
    // StandInCategoryName keeps unchanged because it has no "[7]" suffix.
    for (const int id : ecshop::SplitCategoryIds(site.categoryIds)) {
        backend::CategoryItem item;
        item.text = KC_TEXT("分类") + std::to_string(id);
        item.value = id;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace kc::backends
