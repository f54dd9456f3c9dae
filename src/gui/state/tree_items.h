// The items of a tree view with check boxes as the list of records the settings forms keep.
#pragma once

#include "config/item_list.h"

#include <cstdint>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace kc::gui {

// Check states of tree items: 0 unchecked, 1 checked, 2 locked (shown half-checked, not user-checkable).
inline constexpr int64_t kTreeUnchecked = 0;
inline constexpr int64_t kTreeChecked = 1;
inline constexpr int64_t kTreeLocked = 2;

// Items in index order (depth first, as the tree shows them); a top-level item's parent is -1.
std::vector<config::TreeItem> ReadTreeItems(const QTreeWidget* tree);
// Replaces the tree's items. A parent that is negative or not an earlier item makes a top-level item.
// Programmatic: the tree's signals stay quiet, so its handlers never take this for a click.
void WriteTreeItems(QTreeWidget* tree, const std::vector<config::TreeItem>& items);
// Sets the check state of each item to that of the record at its index (items beyond the list are left).
void ApplyTreeChecks(QTreeWidget* tree, const std::vector<config::TreeItem>& items);

// The item at an index of the depth-first order, or null.
QTreeWidgetItem* TreeItemAt(const QTreeWidget* tree, int index);
// The index of the current item, -1 when none.
int SelectedTreeIndex(const QTreeWidget* tree);
// Makes an item current without the tree's signals (-1 or an index past the end: none).
void SelectTreeIndex(QTreeWidget* tree, int index);
// The index of an item in the depth-first order, -1 when it is not in the tree.
int TreeIndexOf(const QTreeWidget* tree, const QTreeWidgetItem* item);

int64_t TreeItemValue(const QTreeWidgetItem* item);
int64_t TreeItemCheck(const QTreeWidgetItem* item);
void SetTreeItemCheck(QTreeWidgetItem* item, int64_t check);
int64_t TreeItemImage(const QTreeWidgetItem* item);

// The values of the checked items (state 1), in index order.
std::vector<int64_t> CheckedTreeValues(const QTreeWidget* tree);

} // namespace kc::gui
