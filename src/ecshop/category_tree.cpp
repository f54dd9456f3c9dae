// The stored form of the tree keeps parents by index, so a parent always comes before its children.
#include "ecshop/category_tree.h"

#include "ecshop/ecshop_back_end.h"
#include "ecshop/login.h"
#include "sites/site_config.h"
#include "text/number_text.h"

#include <algorithm>

namespace kc::ecshop {

std::vector<kc::config::TreeItem> CategoryTreeItems(const std::vector<CategoryItem>& items)
{
    std::vector<kc::config::TreeItem> tree;
    tree.reserve(items.size());
    for (const CategoryItem& item : items) {
        kc::config::TreeItem node;
        node.parent = item.parent;
        node.text = item.text;
        node.image = item.image;
        // The selected image is the same as the image, so selecting an item leaves its icon
        // unchanged.
        node.selectedImage = item.image;
        node.value = item.value;
        node.checkState = item.checkState;
        // A parent is marked open only when it is already in tree, that is, when it came before
        // the child. A parent of -1, or one at or past this item, changes nothing.
        if (item.parent >= 0 && static_cast<size_t>(item.parent) < tree.size())
            tree[static_cast<size_t>(item.parent)].expanded = true;
        tree.push_back(std::move(node));
    }
    return tree;
}

std::vector<CategoryItem> CategoriesOfTree(const std::vector<kc::config::TreeItem>& tree)
{
    std::vector<CategoryItem> items;
    items.reserve(tree.size());
    for (const kc::config::TreeItem& node : tree) {
        CategoryItem item;
        item.text = node.text;
        item.value = static_cast<int>(node.value);
        // The parent must be an earlier item; otherwise the item becomes a root at depth 1.
        // Parents [-1, 0, 1] give depths 1, 2 and 3.
        const bool hasParent = node.parent >= 0 && static_cast<size_t>(node.parent) < items.size();
        item.parent = hasParent ? static_cast<int>(node.parent) : -1;
        item.depth = hasParent ? items[static_cast<size_t>(node.parent)].depth + 1 : 1;
        item.image = static_cast<int>(node.image);
        item.checkState = static_cast<int>(node.checkState);
        items.push_back(std::move(item));
    }
    return items;
}

std::string JoinCategoryIds(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids) {
        // A comma goes before every id but the first: {3, 7} gives "3,7", and no ids give "".
        if (!text.empty())
            text += ',';
        text += std::to_string(id);
    }
    return text;
}

std::vector<int> SplitCategoryIds(std::string_view text)
{
    std::vector<int> ids;
    for (std::string_view piece : kc::config::SplitText(text, ",")) {
        const int id = kc::text::LeadingInt(piece);
        // Pieces whose leading number is not above 0 are dropped.
        if (id > 0)
            ids.push_back(id);
    }
    return ids;
}

namespace {

bool IsOrdinary(const kc::config::TreeItem& item)
{
    // Only items that pass this test are changed by clicks and by the selection buttons.
    return item.image == 0 && item.checkState != kCategoryLocked;
}

} // namespace

void ClickCategory(std::vector<kc::config::TreeItem>& items, int index, bool shift, int& previous)
{
    const int count = static_cast<int>(items.size());
    // An index out of range does nothing, and previous is not updated either.
    if (index < 0 || index >= count)
        return;
    if (IsOrdinary(items[static_cast<size_t>(index)])) {
        const auto checked = std::count_if(items.begin(), items.end(),
            [](const kc::config::TreeItem& item) { return item.checkState == kCategoryChecked; });
        // With zero or one check mark, the mark moves to the clicked item. With two or more, a
        // plain click leaves them, so a multiple selection survives.
        if (checked < 2) {
            for (kc::config::TreeItem& item : items) {
                if (item.checkState == kCategoryChecked)
                    item.checkState = kCategoryUnchecked;
            }
            items[static_cast<size_t>(index)].checkState = kCategoryChecked;
        }
    }
    if (shift) {
        // The previous index may point past a tree that has since become shorter.
        const int from = std::max(0, std::min(index, previous));
        const int to = std::min(count - 1, std::max(index, previous));
        // Shift only adds check marks and never removes any. Items that are not ordinary keep
        // their state.
        for (int i = from; i <= to; ++i) {
            if (IsOrdinary(items[static_cast<size_t>(i)]))
                items[static_cast<size_t>(i)].checkState = kCategoryChecked;
        }
    }
    // previous moves even when the clicked item is not ordinary.
    previous = index;
}

void SetCategoryChecks(std::vector<kc::config::TreeItem>& items, CategoryChecks mode)
{
    for (kc::config::TreeItem& item : items) {
        if (!IsOrdinary(item))
            continue;
        switch (mode) {
        case CategoryChecks::All:
            item.checkState = kCategoryChecked;
            break;
        case CategoryChecks::None:
            item.checkState = kCategoryUnchecked;
            break;
        case CategoryChecks::Invert:
            item.checkState = item.checkState == kCategoryChecked ? kCategoryUnchecked : kCategoryChecked;
            break;
        }
    }
}

CategoryRead ReadSiteCategories(
    kc::sites::SiteConfig& site, const std::vector<int>& keptChecks, const std::function<bool(int attempt)>& retry)
{
    // The shared read is run with this back end's single instance.
    return backend::ReadSiteCategories(EcShop(), site, keptChecks, retry);
}

void StoreCategories(kc::sites::SiteConfig& site, const std::vector<CategoryItem>& items)
{
    site.categoryData = kc::config::JoinTreeItems(CategoryTreeItems(items));
    // The checked items' ids are stored joined, as in "3,7".
    site.categoryIds = JoinCategoryIds(CheckedCategoryIds(items));
    // An out-of-range selection resets to 0, and so does any selection when there are no items.
    if (site.categorySelected < 0 || site.categorySelected >= static_cast<int>(items.size()))
        site.categorySelected = 0;
}

} // namespace kc::ecshop
