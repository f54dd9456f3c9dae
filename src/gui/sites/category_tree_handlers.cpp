// The tree's handlers keep their rules in the core (ecshop/category_tree.h); here they meet the widget.
#include "gui/sites/category_tree_handlers.h"

#include "backends/back_ends.h"
#include "gui/common/check_list_box.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/log/failure_viewer.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_list_editor.h"
#include "gui/sites/site_panel.h"
#include "gui/state/tree_items.h"
#include "platform/desktop.h"
#include "sites/site_config.h"
#include "text/domain.h"
#include "text/literal.h"
#include "text/text_encoding.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <map>

namespace kc::gui {
namespace {

int g_doneCaptionMs = 1000;

QString IdleCaption()
{
    return QStringLiteral("读取分类列表");
}

QString StoppingCaption()
{
    return QStringLiteral("正在停止..");
}

// Lets window events run for a while, as a wait on the window's thread must.
void WaitHandlingEvents(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

CategoryTreeHandlers::CategoryTreeHandlers(
    MainControls& controls, SitePanel& panel, SiteListEditor& editor, QWidget* window)
    : QObject(window)
    , m_c(controls)
    , m_panel(panel)
    , m_editor(editor)
    , m_window(window)
{
}

void CategoryTreeHandlers::SetDoneCaptionMs(int ms)
{
    g_doneCaptionMs = ms;
}

void CategoryTreeHandlers::Connect()
{
    QTreeWidget* tree = m_c.categoryTree;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem* current) {
        if (current)
            OnItemSelected(
                TreeIndexOf(tree, current), QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    QObject::connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { OnCheckChanged(item); });
    QObject::connect(tree, &QTreeWidget::itemActivated, this, [this] { OpenSelectedCategory(); });
    tree->viewport()->installEventFilter(this);
    QObject::connect(m_c.readCategoriesButton, &QPushButton::clicked, this, [this] { OnReadButton(false); });
    QObject::connect(
        m_c.checkAllCategories, &QPushButton::clicked, this, [this] { SetChecks(ecshop::CategoryChecks::All); });
    QObject::connect(
        m_c.uncheckAllCategories, &QPushButton::clicked, this, [this] { SetChecks(ecshop::CategoryChecks::None); });
    QObject::connect(
        m_c.invertCategories, &QPushButton::clicked, this, [this] { SetChecks(ecshop::CategoryChecks::Invert); });
}

ecshop::CategoryReadOutcome CategoryTreeHandlers::OnReadButton(bool batch)
{
    QPushButton* button = m_c.readCategoriesButton;
    if (button->text() != IdleCaption()) {
        button->setText(StoppingCaption());
        return ecshop::CategoryReadOutcome::NoList;
    }
    button->setText(QStringLiteral("正在读取分类列表.."));

    // The read belongs to the site shown now, even if the user moves to another line while it waits.
    const int row = m_c.siteList->currentRow();
    sites::SiteConfig site = m_panel.SiteFromMainWindow();
    const std::string label = sites::SiteLabel(site);
    // Check marks carry over only within one shop's tree: the tree of the site shown before (a new site typed
    // over it) holds another shop's ids.
    const bool ownTree = m_panel.TreeOwner() == label;
    const std::vector<int> kept = ownTree ? ecshop::SplitCategoryIds(m_panel.CategoryIds()) : std::vector<int>();
    const int selected = SelectedTreeIndex(m_c.categoryTree);

    // Names of the ticked categories, for the question before ticks of vanished ones are dropped.
    std::map<int, QString> tickedNames;
    for (const int id : kept)
        tickedNames[id] = QStringLiteral("[") + QString::number(id) + QStringLiteral("]");
    for (const config::TreeItem& item : ReadTreeItems(m_c.categoryTree))
        if (tickedNames.count(static_cast<int>(item.value)))
            tickedNames[static_cast<int>(item.value)] = ToQString(item.text);
    m_lastDropped.clear();
    ShowBusy(true);

    // The site's own kind reads its categories: a shop's list page, a WordPress site's API.
    const ecshop::CategoryRead read
        = backend::ReadSiteCategories(backends::BackEndOf(site), site, kept, [button](int attempt) {
              if (button->text() == StoppingCaption())
                  return false;
              button->setText(QStringLiteral("重试(") + QString::number(attempt) + QStringLiteral(")读取分类列表"));
              return true;
          });
    ShowBusy(false);

    const bool stillShown
        = (m_c.siteList->currentRow() == row || row < 0) && sites::SiteLabel(m_panel.SiteFromMainWindow()) == label;
    bool replace = read.outcome == ecshop::CategoryReadOutcome::Read;
    if (replace) {
        const std::vector<int> ticked = ecshop::CheckedCategoryIds(read.items);
        QStringList vanished;
        for (const int id : kept)
            if (std::find(ticked.begin(), ticked.end(), id) == ticked.end())
                vanished << tickedNames[id];
        if (!vanished.isEmpty() && !batch) {
            replace = ShowMessage(m_window,
                          QStringLiteral("站点 ") + ToQString(label)
                              + QStringLiteral(" 新读取的分类列表里已经没有这些勾选过的分类：\r\n")
                              + vanished.join(QStringLiteral("、"))
                              + QStringLiteral("\r\n\r\n点“确定”换成新的分类列表，去掉这些勾选；"
                                               "点“取消”保留原来的分类列表和勾选。"),
                          Buttons::OkCancel, Icon::Question)
                == Answer::Ok;
        }
        if (replace)
            m_lastDropped = vanished;
    }
    if (replace) {
        // The tree stays with the panel that asked for it, also while the panel shows a new site that is not
        // in the list yet: "添加" then stores it with that site.
        if (stillShown) {
            ShowRead(read.items, selected);
            m_panel.SetTreeOwner(label);
            m_panel.ForgetWithheld();
        } else {
            m_editor.StoreCategoriesOf(row, label, read.items);
        }
    } else if (read.outcome != ecshop::CategoryReadOutcome::Read && stillShown && !ownTree) {
        // The tree shown belongs to another shop: kept in view, it would be stored with this site and a run
        // would publish into the other shop's category ids. It goes out of view, but stays that shop's.
        m_panel.WithholdCategories();
        m_panel.SetTreeOwner(label);
    }
    // A failed read leaves the site's own tree and its marks as they were: the shop may only be down for a
    // moment.
    if (read.outcome == ecshop::CategoryReadOutcome::LoginFailed && !batch)
        ShowFailure(m_window, FailureKind::Login, ToQString(label));
    if (read.outcome != ecshop::CategoryReadOutcome::LoginFailed && !batch) {
        button->setText(QStringLiteral("读取完成"));
        WaitHandlingEvents(g_doneCaptionMs);
    }
    button->setText(IdleCaption());
    return read.outcome;
}

void CategoryTreeHandlers::ShowBusy(bool busy)
{
    m_c.categoryReadBusy->setVisible(busy);
}

void CategoryTreeHandlers::ShowRead(const std::vector<ecshop::CategoryItem>& items, int selected)
{
    WriteTreeItems(m_c.categoryTree, ecshop::CategoryTreeItems(items));
    SelectTreeIndex(m_c.categoryTree, selected);
}

void CategoryTreeHandlers::OnItemSelected(int index, bool shift)
{
    std::vector<config::TreeItem> items = ReadTreeItems(m_c.categoryTree);
    ecshop::ClickCategory(items, index, shift, m_previousIndex);
    ApplyTreeChecks(m_c.categoryTree, items);
}

void CategoryTreeHandlers::SetChecks(ecshop::CategoryChecks mode)
{
    std::vector<config::TreeItem> items = ReadTreeItems(m_c.categoryTree);
    ecshop::SetCategoryChecks(items, mode);
    ApplyTreeChecks(m_c.categoryTree, items);
}

void CategoryTreeHandlers::OnCheckChanged(QTreeWidgetItem* item)
{
    // A locked category goes back to its own state whatever changed it.
    if (m_relocking || TreeItemImage(item) == 0 || TreeItemCheck(item) == kTreeLocked)
        return;
    m_relocking = true;
    SetTreeItemCheck(item, kTreeLocked);
    m_relocking = false;
}

void CategoryTreeHandlers::OpenSelectedCategory()
{
    const QTreeWidgetItem* item = m_c.categoryTree->currentItem();
    if (!item)
        return;
    // The panel's current values, committed or not: its kind, domain and https choice say where the page is.
    const sites::SiteConfig site = m_panel.SiteFromMainWindow();
    const std::string url = backends::BackEndOf(site).CategoryPageAddress(site, static_cast<int>(TreeItemValue(item)));
    platform::OpenUrl(text::ToUtf8(url));
}

bool CategoryTreeHandlers::OnCheckIndicator(QTreeWidgetItem* item, const QPoint& position) const
{
    QStyleOptionViewItem option;
    option.initFrom(m_c.categoryTree->viewport());
    option.rect = m_c.categoryTree->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = item->text(0);
    option.font = item->font(0);
    option.fontMetrics = QFontMetrics(option.font);
    const QRect indicator
        = m_c.categoryTree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, m_c.categoryTree);
    return indicator.contains(position);
}

bool CategoryTreeHandlers::eventFilter(QObject* watched, QEvent* event)
{
    // A click on a check box only toggles that box, as in a native tree: it does not select the item, so the
    // selection rules (which move a lone check mark) never undo the click.
    const QEvent::Type type = event->type();
    if (watched != m_c.categoryTree->viewport()
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
            && type != QEvent::MouseButtonDblClick))
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint position = mouse->position().toPoint();
    QTreeWidgetItem* item = m_c.categoryTree->itemAt(position);
    const bool onIndicator = item && mouse->button() == Qt::LeftButton && OnCheckIndicator(item, position);
    if (type == QEvent::MouseButtonPress) {
        m_pressedIndicator = onIndicator ? item : nullptr;
        return onIndicator;
    }
    if (type == QEvent::MouseButtonDblClick)
        return onIndicator;
    const bool toggles = onIndicator && item == m_pressedIndicator;
    const bool pressedThere = m_pressedIndicator != nullptr;
    m_pressedIndicator = nullptr;
    if (toggles && (item->flags() & Qt::ItemIsUserCheckable))
        SetTreeItemCheck(item, TreeItemCheck(item) == kTreeChecked ? kTreeUnchecked : kTreeChecked);
    return toggles || pressedThere;
}

} // namespace kc::gui
