// Reading a shop's article categories from its back end, as the items of the category tree.
#pragma once

#include "backend/back_end_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::ecshop {

// The tree's items and their check states are the back-end interface's.
using backend::CategoryCheck;
using backend::CategoryItem;
using backend::kCategoryChecked;
using backend::kCategoryLocked;
using backend::kCategoryUnchecked;

// The values of the items whose check state is checked.
std::vector<int> CheckedCategoryIds(const std::vector<CategoryItem>& items);

// The items of a category list page: the rows of the table with id "list-table" whose id attribute
// carries a category id above 0 after its "_". Ordinary categories ("普通分类" in the cell of class
// "nowrap") whose id is in keptChecks come back checked; other kinds come back locked.
std::vector<CategoryItem> ParseCategoryList(std::string_view page, const std::vector<int>& keptChecks);

// Reads the category list of the site's back end (the client must be logged in). keptChecks are the
// ids checked before, which stay checked when still present. An empty list when the page holds none.
std::vector<CategoryItem> ReadCategories(kc::sites::SiteConfig& site, const std::vector<int>& keptChecks = {});

} // namespace kc::ecshop
