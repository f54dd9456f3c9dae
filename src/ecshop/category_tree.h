// A site's category tree as the settings keep it, the clicks that check its items, and the whole read of a
// site's categories (login, retries) that the window and the categories command share.
#pragma once

#include "config/item_list.h"
#include "ecshop/categories.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::ecshop {

// The tree's stored items: parent index, text, image (also the selected image), value, check state. Items
// come out collapsed except those with children, which the tree shows open.
std::vector<kc::config::TreeItem> CategoryTreeItems(const std::vector<CategoryItem>& items);
// The categories of stored tree items (depth worked out from the parents).
std::vector<CategoryItem> CategoriesOfTree(const std::vector<kc::config::TreeItem>& tree);

// "3,7": the ids joined by ",". The reverse reads every positive integer between the commas.
std::string JoinCategoryIds(const std::vector<int>& ids);
std::vector<int> SplitCategoryIds(std::string_view text);

// What a click on item index does to the check marks (image 0 items are ordinary, any other is locked):
// a lone check mark moves to an ordinary item; with shift every ordinary item between index and previous
// (both included) is checked. previous becomes index.
void ClickCategory(std::vector<kc::config::TreeItem>& items, int index, bool shift, int& previous);

enum class CategoryChecks { All, None, Invert };
// The selection buttons, over the ordinary items only.
void SetCategoryChecks(std::vector<kc::config::TreeItem>& items, CategoryChecks mode);

using backend::CategoryRead;
using backend::CategoryReadOutcome;

// The read of a site's categories: up to two logins, then up to three reads of the list until one holds a
// category. keptChecks stay checked where still present. retry is told the number of each read that found
// nothing (1, 2, 3), so a window can show it; it answers false to end the read there.
CategoryRead ReadSiteCategories(kc::sites::SiteConfig& site, const std::vector<int>& keptChecks,
    const std::function<bool(int attempt)>& retry = {});

// What a read leaves in the site record: the stored tree, the checked ids and the selected item (kept when
// it is still an item, else 0).
void StoreCategories(kc::sites::SiteConfig& site, const std::vector<CategoryItem>& items);

} // namespace kc::ecshop
