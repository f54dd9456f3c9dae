// The category tree of the panel: clicks that move and range its check marks, the selection buttons, the
// shop's category page, and the read button that fills it from the shop.
#pragma once

#include "ecshop/category_tree.h"

#include <QObject>
#include <QStringList>

class QTreeWidgetItem;
class QWidget;

namespace kc::gui {

struct MainControls;
class SitePanel;
class SiteListEditor;

class CategoryTreeHandlers : public QObject {
public:
    CategoryTreeHandlers(MainControls& controls, SitePanel& panel, SiteListEditor& editor, QWidget* window);

    void Connect();

    // The read button. interactive (batch false): a failed login opens the failure viewer and a success shows
    // "读取完成" for a moment. Pressed while a read runs, it announces the stop, which ends the read before
    // its next attempt. Returns what the read came to (NoList also when the press only asked to stop).
    ecshop::CategoryReadOutcome OnReadButton(bool batch);

    // A selection of item index (shift: the Shift key is held) and the three selection buttons.
    void OnItemSelected(int index, bool shift);
    void SetChecks(ecshop::CategoryChecks mode);
    // Opens the shop's front-end page of the selected category in the default browser.
    void OpenSelectedCategory();

    // The ticked categories (their tree texts) the last read dropped because the shop no longer has them.
    const QStringList& LastDroppedChecks() const { return m_lastDropped; }

    // How long "读取完成" stays (tests shorten it).
    static void SetDoneCaptionMs(int ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnCheckChanged(QTreeWidgetItem* item);
    bool OnCheckIndicator(QTreeWidgetItem* item, const QPoint& position) const;
    void ShowRead(const std::vector<ecshop::CategoryItem>& items, int selected);
    // The busy bar beside the read button, shown while a read waits for the shop.
    void ShowBusy(bool busy);

    MainControls& m_c;
    SitePanel& m_panel;
    SiteListEditor& m_editor;
    QWidget* m_window;
    int m_previousIndex = 0; // where a Shift range starts, the same for every site
    bool m_relocking = false; // putting a locked item back changes it too: that change is ours
    QTreeWidgetItem* m_pressedIndicator = nullptr;
    QStringList m_lastDropped;
};

} // namespace kc::gui
