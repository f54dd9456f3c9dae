// The batch tool window: its controls, the caption protocol of its buttons and the walks over the sites.
#include "gui/ecshop/batch_tool_window.h"

#include "backends/back_ends.h"
#include "config/config_store.h"
#include "ecshop/batch_operations.h"
#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/named_widgets.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/ecshop/batch_tool_parts.h"
#include "gui/main/main_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/site_list_editor.h"
#include "gui/sites/site_panel.h"
#include "gui/state/control_state.h"
#include "gui/tools/pinyin_window.h"
#include "gui/tools/random_text_window.h"
#include "run/event_wait.h"
#include "sites/random_between.h"
#include "sites/site_config.h"
#include "sites/site_line.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/number_text.h"
#include "text/text_encoding.h"
#include "text/user_text.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <thread>

namespace kc::gui {
namespace {

using named_widgets::Button;
using named_widgets::Check;
using named_widgets::Named;
using named_widgets::S;

// The settings section the window's state is restored from and saved to.
constexpr std::string_view kSection = "\xC5\xFA\xB4\xA6\xC0\xED\xB9\xA4\xBE\xDF"; // 批处理工具

// Holds the single window; it becomes null once the window is deleted, so OpenBatchTool builds a
// new one.
QPointer<BatchToolWindow> g_window;

// The window's boxes are number boxes, narrow unless told otherwise.
QLineEdit* Edit(QWidget* parent, const char16_t* name, const char16_t* text, int width = 60)
{
    // Boxes are 60 pixels wide unless a width is given.
    return named_widgets::Edit(parent, name, text, width);
}

// Captions are kept with CR LF as the texts are built; the button shows "\n".
QString Caption(const std::string& internal)
{
    QString text = ToQString(internal);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

namespace batch_tool {

// Shared by both operation files for the ID and count boxes.
int IntegerOf(const QLineEdit* edit)
{
    return text::LeadingInt(FromQString(edit->text()));
}

// Clicks, closes and deletions can run inside this call, so callers recheck their QPointer
// afterwards.
void PumpWindowEvents()
{
    QCoreApplication::processEvents();
}

} // namespace batch_tool

// Order matters: Build creates the named controls that RestoreWindowState fills, ApplyCountRule
// covers a restored spread index of 0 that emits no change, and the fingerprint is taken after the
// restore so that closeEvent marks settings dirty only for the user's changes.
BatchToolWindow::BatchToolWindow(MainWindow& main)
    : QWidget(&main, OwnedToolWindow())
    , m_main(main)
{
    setObjectName(QStringLiteral("批处理工具窗口"));
    setWindowTitle(QStringLiteral("批处理工具"));
    setAttribute(Qt::WA_DeleteOnClose);
    Build();
    RestoreWindowState(this, m_main.Store(), kSection, {});
    ApplyCountRule();
    m_keptFingerprint = WindowFingerprint(this, {});
}

// An operation button's caption doubles as its state: Stopping compares against this text and
// Press sets it.
QString BatchToolWindow::StoppingCaption()
{
    return QStringLiteral("正在停止中..");
}

void BatchToolWindow::Build()
{
    auto* layout = new QVBoxLayout(this);

    auto* scopeBox = new QGroupBox(QStringLiteral("批处理网站"), this);
    auto* scopeRow = new QHBoxLayout(scopeBox);
    // Object names are what the settings walk and the tests find controls by.
    m_current = Named(new QRadioButton(QStringLiteral("当前网站"), scopeBox), u"单选框选定");
    m_checked = Named(new QRadioButton(QStringLiteral("勾选网站"), scopeBox), u"单选框勾选");
    m_all = Named(new QRadioButton(QStringLiteral("全部网站"), scopeBox), u"单选框全部");
    m_current->setChecked(true);
    for (QRadioButton* radio : {m_current, m_checked, m_all})
        scopeRow->addWidget(radio);
    scopeRow->addStretch(1);
    layout->addWidget(scopeBox);

    auto* backEnd = new QGroupBox(QStringLiteral("后台批量操作"), this);
    auto* grid = new QGridLayout(backEnd);
    m_articleFrom = Edit(backEnd, u"编辑框起始ID", u"1", 80);
    m_articleTo = Edit(backEnd, u"编辑框终止ID", u"500", 80);
    m_deleteArticles = Button(backEnd, u"按钮删除文章", u"批量删除文章");
    grid->addWidget(new QLabel(QStringLiteral("文章ID："), backEnd), 0, 0);
    grid->addWidget(m_articleFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), backEnd), 0, 2);
    grid->addWidget(m_articleTo, 0, 3);
    grid->addWidget(m_deleteArticles, 0, 4, 1, 2);
    // Sites with a trash (WordPress) move deleted articles there unless this says otherwise; a shop has none.
    m_forGood = Check(backEnd, u"选择框彻底删除", u"彻底删除（不放入回收站）");
    m_forGood->setToolTip(QStringLiteral(
        "只对有回收站的网站起作用（WordPress）：不勾选时文章移到回收站，勾选时彻底删除。EcShop 网店没有回收站，"
        "删除的文章总是彻底删除。"));
    grid->addWidget(m_forGood, 1, 1, 1, 3);

    m_categoryFrom = Edit(backEnd, u"编辑框起始ID1", u"1", 80);
    m_categoryTo = Edit(backEnd, u"编辑框终止ID1", u"500", 80);
    m_deleteCategories = Button(backEnd, u"按钮删除分类", u"批量删除分类");
    grid->addWidget(new QLabel(QStringLiteral("分类ID："), backEnd), 2, 0);
    grid->addWidget(m_categoryFrom, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), backEnd), 2, 2);
    grid->addWidget(m_categoryTo, 2, 3);
    grid->addWidget(m_deleteCategories, 2, 4, 1, 2);

    m_parentId = Edit(backEnd, u"编辑框父栏ID", u"0", 80);
    // Index 0 gives every site the same categories; index 1 gives each site different ones, using
    // the count range.
    m_spread = Named(new QComboBox(backEnd), u"组合框分类方式");
    m_spread->addItems({QStringLiteral("所有站点创建相同分类"), QStringLiteral("每个站点创建不同分类")});
    m_countMin = Edit(backEnd, u"编辑框分类数1", u"5", 80);
    m_countMax = Edit(backEnd, u"编辑框分类数2", u"10", 80);
    m_showInNav = Check(backEnd, u"选择框显示分类", u"显示创建的栏目");
    m_createCategories = Button(backEnd, u"按钮创建分类", u"批量创建分类");
    m_createCategories->setToolTip(QStringLiteral("右键点击：从文件创建，文件名为父分类ID"));
    grid->addWidget(new QLabel(QStringLiteral("父分类ID："), backEnd), 3, 0);
    grid->addWidget(m_parentId, 3, 1);
    grid->addWidget(m_spread, 3, 3, 1, 2);
    grid->addWidget(m_showInNav, 3, 5);
    grid->addWidget(new QLabel(QStringLiteral("分类数："), backEnd), 4, 0);
    grid->addWidget(m_countMin, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), backEnd), 4, 2);
    grid->addWidget(m_countMax, 4, 3);
    grid->addWidget(m_createCategories, 4, 4, 1, 2);
    grid->setColumnStretch(4, 1);
    layout->addWidget(backEnd);

    auto* sitesBox = new QGroupBox(QStringLiteral("批量导入站点和批量读取分类列表"), this);
    auto* sitesGrid = new QGridLayout(sitesBox);
    m_import = Button(sitesBox, u"按钮批量导入", u"批量导入站点");
    m_readOnImport = Check(sitesBox, u"选择框读取分类列表", u"读取分类列表");
    m_checkAll = Check(sitesBox, u"选择框全选分类列表", u"全选分类列表");
    m_importDelay = Edit(sitesBox, u"编辑框导入延迟秒", u"0");
    m_readAll = Button(sitesBox, u"按钮批量读取", u"批量读取已有站点的分类列表");
    m_skipRead = Check(sitesBox, u"选择框跳过已读站点", u"跳过已读过分类的站点");
    sitesGrid->addWidget(m_import, 0, 0);
    sitesGrid->addWidget(m_readOnImport, 0, 1);
    sitesGrid->addWidget(m_checkAll, 0, 2);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(new QLabel(QStringLiteral("导入延迟秒："), sitesBox));
    delayRow->addWidget(m_importDelay);
    delayRow->addStretch(1);
    sitesGrid->addLayout(delayRow, 0, 3);
    sitesGrid->addWidget(m_readAll, 1, 0, 1, 2);
    sitesGrid->addWidget(m_skipRead, 1, 2, 1, 2);
    layout->addWidget(sitesBox);

    auto* tools = new QHBoxLayout;
    m_copySettings = Button(this, u"按钮复制站点配置", u"复制站点配置");
    m_pinyin = Button(this, u"按钮汉字拼音转换器", u"汉字拼音转换器");
    m_randomText = Button(this, u"按钮随机文本生成器", u"随机文本生成器");
    tools->addWidget(m_copySettings);
    tools->addStretch(1);
    tools->addWidget(m_pinyin);
    tools->addWidget(m_randomText);
    layout->addLayout(tools);

    // The texts typed last, kept with the window's state as the next input's start.
    m_categoryList = Named(new QPlainTextEdit(this), u"编辑框分类列表");
    m_siteLines = Named(new QPlainTextEdit(this), u"编辑框域名列表");
    m_categoryList->hide();
    m_siteLines->hide();

    // Two-line progress captions fit the operation buttons.
    for (QPushButton* button : {m_deleteArticles, m_deleteCategories, m_createCategories}) {
        // Two lines of text plus 12 px; with a line spacing of 16, the minimum height is 44.
        button->setMinimumHeight(2 * button->fontMetrics().lineSpacing() + 12);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    }

    connect(m_spread, &QComboBox::currentIndexChanged, this, [this] { ApplyCountRule(); });
    // Each operation goes through Press, so a click while it runs stops it instead.
    connect(m_deleteArticles, &QPushButton::clicked, this,
        [this] { Press(m_deleteArticles, QStringLiteral("批量删除文章"), [this] { DeleteArticles(); }); });
    connect(m_deleteCategories, &QPushButton::clicked, this,
        [this] { Press(m_deleteCategories, QStringLiteral("批量删除分类"), [this] { DeleteCategories(); }); });
    connect(m_createCategories, &QPushButton::clicked, this,
        [this] { Press(m_createCategories, QStringLiteral("批量创建分类"), [this] { CreateCategories(false); }); });
    // The right button creates from files, each named after its parent category's id.
    m_createCategories->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_createCategories, &QPushButton::customContextMenuRequested, this,
        [this] { Press(m_createCategories, QStringLiteral("批量创建分类"), [this] { CreateCategories(true); }); });
    connect(m_import, &QPushButton::clicked, this,
        [this] { Press(m_import, QStringLiteral("批量导入站点"), [this] { ImportSiteLines(); }); });
    connect(m_readAll, &QPushButton::clicked, this,
        [this] { Press(m_readAll, QStringLiteral("批量读取已有站点的分类列表"), [this] { ReadAllCategories(); }); });
    connect(m_copySettings, &QPushButton::clicked, this,
        [this] { Press(m_copySettings, QStringLiteral("复制站点配置"), [this] { CopySiteSettings(); }); });
    // Both tools open as windows of their own, owned by this one.
    // Each opens the first time beside this window rather than over its buttons: placed before it shows, so
    // that the desktop frames it where it goes.
    connect(m_pinyin, &QPushButton::clicked, this, [this] {
        // Only a direct child counts; on first use the tool is placed beside this window, keeping
        // this window's frame clear, and the Open call follows either way.
        if (!findChild<PinyinWindow*>(QString(), Qt::FindDirectChildrenOnly))
            PlaceBesideOwner(new PinyinWindow(m_main.Store(), this), this, frameGeometry());
        OpenPinyinWindow(this, m_main.Store());
    });
    connect(m_randomText, &QPushButton::clicked, this, [this] {
        if (!findChild<RandomTextWindow*>(QString(), Qt::FindDirectChildrenOnly))
            PlaceBesideOwner(new RandomTextWindow(m_main.Store(), this), this, frameGeometry());
        OpenRandomTextWindow(this, m_main.Store());
    });
}

// The count range matters only when each site gets different categories.
void BatchToolWindow::ApplyCountRule()
{
    const bool different = m_spread->currentIndex() != 0;
    m_countMin->setEnabled(different);
    m_countMax->setEnabled(different);
}

BatchToolWindow::Scope BatchToolWindow::ReadScope() const
{
    if (m_current->isChecked())
        return Scope::Current;
    return m_checked->isChecked() ? Scope::Checked : Scope::All;
}

// Returns whether line is the site now in the panel. Current passes only the selected line without
// reselecting it, Checked needs the line's tick, and any other passing line is selected and shown.
bool BatchToolWindow::ShowSiteInScope(Scope scope, int line, int selected)
{
    if (scope == Scope::Current)
        return line == selected; // the panel shows it already
    if (scope == Scope::Checked && !m_main.Controls().siteList->IsChecked(line))
        return false;
    m_main.ListEditor().SelectLine(line);
    m_main.ListEditor().OnSiteSelected(true);
    return true;
}

bool BatchToolWindow::Stopping(const QPushButton* button) const
{
    return button->text() == StoppingCaption();
}

// Operations run synchronously while pumping events, so this is re-entered by clicks during
// operation(). A caption other than idle, such as "domain 登录中...", means the operation is running,
// and the press becomes a stop request.
void BatchToolWindow::Press(QPushButton* button, const QString& idle, const std::function<void()>& operation)
{
    if (button->text() != idle) {
        button->setText(StoppingCaption());
        m_stop = true;
        return;
    }
    // Two operations at once would share the stop flag and the main window's selection.
    if (m_running) {
        ShowMessage(this, QStringLiteral("另一个批处理操作正在进行，请等它完成，或者点击它的按钮停止它。"), Buttons::Ok,
            Icon::Information);
        return;
    }
    m_running = true;
    m_stop = false;
    operation();
    m_running = false;
    // Restores the caption even when it was left on the stopping text.
    button->setText(idle);
    // A window closed during the operation stayed alive for it, hidden; it goes now.
    if (m_closed)
        deleteLater();
}

// After a close, no result window opens over the hidden window.
void BatchToolWindow::ShowResult(const std::string& text, const QString& title)
{
    if (m_closed)
        return;
    EditorRequest request;
    request.text = ToQString(text);
    request.title = title;
    request.viewOnly = true;
    OpenListEditor(request, &m_main);
}

// Called from the walk's thread: the text is copied into a call queued to the window thread. Once
// stopping, the call is dropped so the stopping caption stays.
void BatchToolWindow::PostCaption(QPushButton* button, const std::string& internal)
{
    QString text = Caption(internal);
    QMetaObject::invokeMethod(
        button,
        [this, button, text = std::move(text)] {
            if (!m_stop)
                button->setText(text);
        },
        Qt::QueuedConnection);
}

// For example, with verb 删除, 3 failures, unit 批 and 1 login failure, the title is "删除结束，有失败：失败 3
// 批，1 个站点登录失败"; stopped overrides everything else.
QString BatchResultTitle(const QString& verb, int failures, const QString& unit, int loginFailures, bool stopped)
{
    if (stopped)
        return verb + QStringLiteral("已停止，这是停止前的结果：");
    if (failures == 0 && loginFailures == 0)
        return QStringLiteral("全部") + verb + QStringLiteral("完成！");
    QStringList parts;
    if (failures > 0)
        parts << QStringLiteral("失败 ") + QString::number(failures) + QStringLiteral(" ") + unit;
    if (loginFailures > 0)
        parts << QString::number(loginFailures) + QStringLiteral(" 个站点登录失败");
    return verb + QStringLiteral("结束，有失败：") + parts.join(QStringLiteral("，"));
}

// The window thread shows each site and builds its job, and the walk thread logs in and runs the
// job while the window thread keeps handling events. The site group and scope buttons stay
// disabled, so the selection cannot change during the walk.
void BatchToolWindow::WalkSites(
    QPushButton* button, const QString& loginSuffix, const std::function<SiteJob()>& jobForSite, std::string& summary)
{
    MainControls& c = m_main.Controls();
    SiteListEditor& editor = m_main.ListEditor();
    const Scope scope = ReadScope();
    c.siteGroup->setEnabled(false);
    for (QRadioButton* radio : {m_current, m_checked, m_all})
        radio->setEnabled(false);
    editor.CommitPanelIfChanged();

    // Fixed at the start: sites added during the walk are not reached.
    const int count = c.siteList->count();
    const int selected = c.siteList->currentRow();
    m_walkLoginFailures = 0;
    std::atomic<bool> finished{false};
    std::thread walk([&] {
        for (int i = 0; i < count && !m_stop; ++i) {
            // The window thread's part: show the site in the panel, build it from there, read the boxes.
            std::optional<sites::SiteConfig> site;
            SiteJob job;
            // The walk thread waits until the window thread has run this, so site and job are set,
            // or left empty, before they are read below; this only proceeds because the loop at
            // the end keeps processing events.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    if (m_stop || !ShowSiteInScope(scope, i, selected))
                        return;
                    site = m_main.Panel().SiteFromMainWindow();
                    job = jobForSite();
                    button->setText(ToQString(site->domain) + loginSuffix);
                },
                Qt::BlockingQueuedConnection);
            // Left empty for out-of-scope lines and after a stop.
            if (!site)
                continue;
            // Each site through its own kind's back end, as the run reaches it.
            if (!backends::BackEndOf(*site).Login(*site).ok) {
                summary += ecshop::LoginFailedLine(site->domain);
                ++m_walkLoginFailures;
                continue;
            }
            // The job appends its lines to summary after this site's login succeeded.
            job(*site, summary);
        }
        finished = true;
        // Wakes the wait below, after every caption this thread posted.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    // Blocks until some event arrives, so the loop does not spin while the walk thread works.
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    walk.join();
    c.siteGroup->setEnabled(true);
    for (QRadioButton* radio : {m_current, m_checked, m_all})
        radio->setEnabled(true);
}

// Saves the state and marks settings dirty only if the fingerprint changed. While an operation
// runs, WA_DeleteOnClose is cleared, so the window only hides here and Press deletes it after the
// operation returns.
void BatchToolWindow::closeEvent(QCloseEvent* event)
{
    SaveWindowState(this, m_main.Store(), kSection, {});
    if (WindowFingerprint(this, {}) != m_keptFingerprint)
        m_main.SettingsDirty() = true;
    // A running operation ends at its next look at the stop flag; until it has returned the window stays
    // alive, hidden, and goes afterwards.
    m_stop = true;
    m_closed = true;
    setAttribute(Qt::WA_DeleteOnClose, !m_running);
    QWidget::closeEvent(event);
}

// One window at a time; it is placed beside the main window only when created, and an existing one
// is just brought to the front.
BatchToolWindow* OpenBatchTool(MainWindow& main)
{
    if (!g_window) {
        g_window = new BatchToolWindow(main);
        main.PlaceBesideThis(g_window);
    }
    MainWindow::BringToFront(g_window);
    return g_window;
}

} // namespace kc::gui
