// Item values, images and check states live in item data roles; the index order is depth first.
#include "gui/state/tree_items.h"

#include "gui/common/qt_text.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <functional>

namespace kc::gui {
namespace {

// All item data lives in column 0 under three user roles: value, image and selected image.
constexpr int kValueRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// Visits items in pre-order: an item first, then its children, then its next sibling. The counter
// gives each visited item its index, and children get their parent's index. For A(B,C), D the
// indices are A 0, B 1, C 2, D 3, and the parents are -1, 0, 0, -1. A visit returning false ends
// the whole walk, not just that branch.
void ForEachItem(const QTreeWidget* tree, const std::function<bool(QTreeWidgetItem*, int parentIndex)>& visit)
{
    int index = 0;
    std::function<bool(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int parentIndex) {
        const int own = index++;
        if (!visit(item, parentIndex))
            return false;
        for (int i = 0; i < item->childCount(); ++i) {
            if (!walk(item->child(i), own))
                return false;
        }
        return true;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!walk(tree->topLevelItem(i), -1))
            return;
    }
}

} // namespace

std::vector<config::TreeItem> ReadTreeItems(const QTreeWidget* tree)
{
    std::vector<config::TreeItem> items;
    // Records are pushed in visit order, so each record's parent is the position of an earlier
    // record in the same vector. WriteTreeItems depends on that to rebuild the same shape.
    ForEachItem(tree, [&](QTreeWidgetItem* item, int parentIndex) {
        config::TreeItem record;
        record.parent = parentIndex;
        record.text = FromQString(item->text(0));
        record.image = item->data(0, kImageRole).toLongLong();
        record.selectedImage = item->data(0, kSelectedImageRole).toLongLong();
        record.value = TreeItemValue(item);
        record.bold = item->font(0).bold();
        record.checkState = TreeItemCheck(item);
        record.expanded = item->isExpanded();
        items.push_back(std::move(record));
        return true;
    });
    return items;
}

void WriteTreeItems(QTreeWidget* tree, const std::vector<config::TreeItem>& items)
{
    // The blocker restores the tree's signals when the function returns, after updates are turned
    // back on.
    const QSignalBlocker quiet(tree);
    tree->setUpdatesEnabled(false);
    tree->clear();
    std::vector<QTreeWidgetItem*> made;
    made.reserve(items.size());
    std::vector<bool> expanded;
    for (const config::TreeItem& record : items) {
        const int64_t own = static_cast<int64_t>(made.size());
        QTreeWidgetItem* item = nullptr;
        // Only a parent already made counts. Forward, self or negative references make a top-level
        // item instead of pointing outside the vector.
        if (record.parent >= 0 && record.parent < own)
            item = new QTreeWidgetItem(made[static_cast<size_t>(record.parent)]);
        else
            item = new QTreeWidgetItem(tree);
        item->setText(0, ToQString(record.text));
        item->setData(0, kValueRole, static_cast<qlonglong>(record.value));
        item->setData(0, kImageRole, static_cast<qlonglong>(record.image));
        item->setData(0, kSelectedImageRole, static_cast<qlonglong>(record.selectedImage));
        // New items start with the tree's font, so only bold needs setting.
        if (record.bold) {
            QFont font = item->font(0);
            font.setBold(true);
            item->setFont(0, font);
        }
        SetTreeItemCheck(item, record.checkState);
        made.push_back(item);
        expanded.push_back(record.expanded);
    }
    // Expanding needs the item inside the tree with its children in place.
    for (size_t i = 0; i < made.size(); ++i)
        made[i]->setExpanded(expanded[i]);
    tree->setUpdatesEnabled(true);
}

void ApplyTreeChecks(QTreeWidget* tree, const std::vector<config::TreeItem>& items)
{
    size_t position = 0;
    // Items are matched by position, not by value. When the tree has more items than the list, the
    // walk stops at the list's end; extra records are ignored. Unlike WriteTreeItems, the tree's
    // signals stay on here.
    ForEachItem(tree, [&](QTreeWidgetItem* item, int) {
        if (position >= items.size())
            return false;
        const int64_t check = items[position++].checkState;
        // Only differing items are touched. Setting an item also resets its flags through
        // SetTreeItemCheck.
        if (TreeItemCheck(item) != check)
            SetTreeItemCheck(item, check);
        return true;
    });
}

QTreeWidgetItem* TreeItemAt(const QTreeWidget* tree, int index)
{
    QTreeWidgetItem* found = nullptr;
    // A negative index is refused before walking. An index past the end walks the whole tree and
    // leaves the result null; for A(B,C), D, index 2 finds C.
    if (index < 0)
        return nullptr;
    int position = 0;
    ForEachItem(tree, [&](QTreeWidgetItem* item, int) {
        if (position++ == index) {
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

int SelectedTreeIndex(const QTreeWidget* tree)
{
    return TreeIndexOf(tree, tree->currentItem());
}

int TreeIndexOf(const QTreeWidget* tree, const QTreeWidgetItem* current)
{
    if (!current)
        return -1;
    int position = 0;
    int found = -1;
    // The position grows only for items passed by, so a match returns its pre-order index. An item
    // from another tree never matches and gives -1.
    ForEachItem(tree, [&](QTreeWidgetItem* item, int) {
        if (item == current) {
            found = position;
            return false;
        }
        ++position;
        return true;
    });
    return found;
}

void SelectTreeIndex(QTreeWidget* tree, int index)
{
    // Blocking keeps handlers of the current-item signal from running for this programmatic
    // change. No item found clears the current item.
    const QSignalBlocker quiet(tree);
    if (QTreeWidgetItem* item = TreeItemAt(tree, index))
        tree->setCurrentItem(item);
    else
        tree->setCurrentItem(nullptr);
}

int64_t TreeItemValue(const QTreeWidgetItem* item)
{
    return item->data(0, kValueRole).toLongLong();
}

int64_t TreeItemCheck(const QTreeWidgetItem* item)
{
    // Locked means half-checked and not user-checkable. A user-checkable half-checked item reads
    // as unchecked, since only Qt::Checked maps to checked.
    if (!(item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::PartiallyChecked)
        return kTreeLocked;
    return item->checkState(0) == Qt::Checked ? kTreeChecked : kTreeUnchecked;
}

void SetTreeItemCheck(QTreeWidgetItem* item, int64_t check)
{
    // The flags are replaced, not added to, so any other flag the item had is dropped. Any value
    // other than locked or checked, such as 5, becomes unchecked.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (check == kTreeLocked) {
        item->setFlags(flags);
        item->setCheckState(0, Qt::PartiallyChecked);
        return;
    }
    item->setFlags(flags | Qt::ItemIsUserCheckable);
    item->setCheckState(0, check == kTreeChecked ? Qt::Checked : Qt::Unchecked);
}

int64_t TreeItemImage(const QTreeWidgetItem* item)
{
    return item->data(0, kImageRole).toLongLong();
}

std::vector<int64_t> CheckedTreeValues(const QTreeWidget* tree)
{
    std::vector<int64_t> values;
    ForEachItem(tree, [&](QTreeWidgetItem* item, int) {
        // Locked items are left out; only state 1 counts, in pre-order.
        if (TreeItemCheck(item) == kTreeChecked)
            values.push_back(TreeItemValue(item));
        return true;
    });
    return values;
}

} // namespace kc::gui
