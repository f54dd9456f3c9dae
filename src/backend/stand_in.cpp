// The category layout every kind's stand-in shares.
#include "backend/stand_in.h"

#include "text/literal.h"

namespace kc::backend {

std::string StandInCategoryName(const CategoryItem& item)
{
    // For value 12 the suffix is "[12]", so "Shoes[12]" gives "Shoes".
    const std::string suffix = "[" + std::to_string(item.value) + "]";
    const std::string& text = item.text;
    // The text must be longer than the suffix, so a text of exactly "[12]" is kept whole rather
    // than cut to nothing.
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return text.substr(0, text.size() - suffix.size());
    // Text without the suffix is returned unchanged; an empty one becomes "分类" followed by the id.
    return text.empty() ? KC_TEXT("分类") + std::to_string(item.value) : text;
}

void LayOutStandInCategories(const std::vector<std::vector<CategoryItem>>& lists,
    const std::function<bool(const CategoryItem& item, int parent)>& add)
{
    for (const std::vector<CategoryItem>& items : lists) {
        for (const CategoryItem& item : items) {
            if (item.value <= 0)
                continue;
            // parent is an index into this same list, turned into that item's id; a negative or
            // out-of-range index gives 0, the top.
            const int parent = item.parent >= 0 && static_cast<size_t>(item.parent) < items.size()
                ? items[static_cast<size_t>(item.parent)].value
                : 0;
            // A refused add is retried at the top; the retry's result is not checked.
            if (!add(item, parent))
                add(item, 0);
        }
    }
}

} // namespace kc::backend
