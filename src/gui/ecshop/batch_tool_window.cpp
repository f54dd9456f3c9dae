// The batch tool window: its controls, the caption protocol of its buttons and the walks over the sites.
#include "gui/ecshop/batch_tool_window.h"

#include "config/config_store.h"
#include "ecshop/batch_operations.h"
#include "ecshop/category_tree.h"
#include "ecshop/login.h"
#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/named_widgets.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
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

constexpr std::string_view kSection = "\xC5\xFA\xB4\xA6\xC0\xED\xB9\xA4\xBE\xDF"; // 批处理工具

QPointer<BatchToolWindow> g_window;

// The window's boxes are number boxes, narrow unless told otherwise.
QLineEdit* Edit(QWidget* parent, const char16_t* name, const char16_t* text, int width = 60)
{
    return named_widgets::Edit(parent, name, text, width);
}

// Captions are kept with CR LF as the texts are built; the button shows "\n".
QString Caption(const std::string& internal)
{
    QString text = ToQString(internal);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void PumpWindowEvents()
{
    QCoreApplication::processEvents();
}

int IntegerOf(const QLineEdit* edit)
{
    return text::LeadingInt(FromQString(edit->text()));
}

QString ImportHint()
{
    return QStringLiteral("一行一个站点配置，每个站点配置的不同参数以‘|’隔开") + QStringLiteral("\r\n\r\n")
        + QStringLiteral("格式：域名|用户|密码|编码|后台目录|安全码|使用HTTPS发布|文章目录|文件过滤|文件编码|更新数量|"
                         "每篇间隔秒1|每篇间隔秒2|删除已更新文章|文章首行当标题|加网页段落标签|伪原创类型")
        + QStringLiteral("\r\n") + QStringLiteral("例子：")
        + QStringLiteral(
            "www.example.com|admin|admin123|0|admin||假|/home/user/文章/站点1|*.*|0|0|0.01|0.03|假|假|假|0")
        + QStringLiteral("\r\n\r\n")
        + QStringLiteral(
            "（没有提供设置的参数将沿用主界面的当前设定值；复选框的值，打勾为‘真’，不打勾为‘假’；弹出框的值，"
            "从 0 开始按顺序；导入期间请不要操作主界面）");
}

} // namespace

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

QString BatchToolWindow::StoppingCaption()
{
    return QStringLiteral("正在停止中..");
}

void BatchToolWindow::Build()
{
    auto* layout = new QVBoxLayout(this);

    auto* scopeBox = new QGroupBox(QStringLiteral("批处理网站"), this);
    auto* scopeRow = new QHBoxLayout(scopeBox);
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

    m_categoryFrom = Edit(backEnd, u"编辑框起始ID1", u"1", 80);
    m_categoryTo = Edit(backEnd, u"编辑框终止ID1", u"500", 80);
    m_deleteCategories = Button(backEnd, u"按钮删除分类", u"批量删除分类");
    grid->addWidget(new QLabel(QStringLiteral("分类ID："), backEnd), 1, 0);
    grid->addWidget(m_categoryFrom, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), backEnd), 1, 2);
    grid->addWidget(m_categoryTo, 1, 3);
    grid->addWidget(m_deleteCategories, 1, 4, 1, 2);

    m_parentId = Edit(backEnd, u"编辑框父栏ID", u"0", 80);
    m_spread = Named(new QComboBox(backEnd), u"组合框分类方式");
    m_spread->addItems({QStringLiteral("所有站点创建相同分类"), QStringLiteral("每个站点创建不同分类")});
    m_countMin = Edit(backEnd, u"编辑框分类数1", u"5", 80);
    m_countMax = Edit(backEnd, u"编辑框分类数2", u"10", 80);
    m_showInNav = Check(backEnd, u"选择框显示分类", u"显示创建的栏目");
    m_createCategories = Button(backEnd, u"按钮创建分类", u"批量创建分类");
    m_createCategories->setToolTip(QStringLiteral("右键点击：从文件创建，文件名为父分类ID"));
    grid->addWidget(new QLabel(QStringLiteral("父分类ID："), backEnd), 2, 0);
    grid->addWidget(m_parentId, 2, 1);
    grid->addWidget(m_spread, 2, 3, 1, 2);
    grid->addWidget(m_showInNav, 2, 5);
    grid->addWidget(new QLabel(QStringLiteral("分类数："), backEnd), 3, 0);
    grid->addWidget(m_countMin, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), backEnd), 3, 2);
    grid->addWidget(m_countMax, 3, 3);
    grid->addWidget(m_createCategories, 3, 4, 1, 2);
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
        button->setMinimumHeight(2 * button->fontMetrics().lineSpacing() + 12);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    }

    connect(m_spread, &QComboBox::currentIndexChanged, this, [this] { ApplyCountRule(); });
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
    button->setText(idle);
    // A window closed during the operation stayed alive for it, hidden; it goes now.
    if (m_closed)
        deleteLater();
}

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

    const int count = c.siteList->count();
    const int selected = c.siteList->currentRow();
    m_walkLoginFailures = 0;
    std::atomic<bool> finished{false};
    std::thread walk([&] {
        for (int i = 0; i < count && !m_stop; ++i) {
            // The window thread's part: show the site in the panel, build it from there, read the boxes.
            std::optional<sites::SiteConfig> site;
            SiteJob job;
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
            if (!site)
                continue;
            if (!ecshop::Login(*site)) {
                summary += ecshop::LoginFailedLine(site->domain);
                ++m_walkLoginFailures;
                continue;
            }
            job(*site, summary);
        }
        finished = true;
        // Wakes the wait below, after every caption this thread posted.
        QMetaObject::invokeMethod(
            this, [] {}, Qt::QueuedConnection);
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    walk.join();
    c.siteGroup->setEnabled(true);
    for (QRadioButton* radio : {m_current, m_checked, m_all})
        radio->setEnabled(true);
}

void BatchToolWindow::CreateCategories(bool fromFiles)
{
    std::vector<ecshop::CategoryEntry> entries;
    if (!fromFiles) {
        EditorRequest request;
        request.text = m_categoryList->toPlainText();
        request.title = QStringLiteral("创建分类");
        request.hint = QStringLiteral(
            "请输入分类名列表，一行一个，将创建在父分类ID之下，父分类ID为0则创建的分类均为顶级分类。点击确定后开始创建"
            "：\r\n"
            "（如果 每个站点创建不同分类 ，则这里的分类列表循环创建于不同站点）\r\n\r\n数据格式：分类名称|关键字|描述");
        const std::optional<QString> typed = OpenListEditor(request, &m_main);
        if (!typed)
            return;
        QString shown = *typed;
        m_categoryList->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        entries = ecshop::CategoryEntriesFromText(FromQString(*typed), std::to_string(IntegerOf(m_parentId)));
    } else {
        const std::optional<QStringList> files
            = ChooseOpenFiles(this, QStringLiteral("选择多个文件，文件名为父id，文件内容为要创建的分类列表"),
                QStringLiteral("*.txt (*.txt);;所有文件 (*)"));
        if (!files)
            return;
        for (const QString& file : *files) {
            const std::string path = FromQString(file);
            std::string names;
            if (text::ReadUserTextFile(path, names, nullptr, 64u << 20) != text::RegularFile::kRead) {
                ShowMessage(this, QStringLiteral("无法读取文件：") + file, Buttons::Ok, Icon::Warning);
                continue;
            }
            const auto more = ecshop::CategoryEntriesFromText(names, std::to_string(ecshop::ParentIdOfFileName(path)));
            entries.insert(entries.end(), more.begin(), more.end());
        }
    }

    std::string summary;
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    size_t cursor = 0;
    std::mt19937 random(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const bool showInNav = m_showInNav->isChecked();
    WalkSites(
        m_createCategories, QStringLiteral("\n登录中..."),
        [&]() -> SiteJob {
            // Read for each site, as it comes: the count range and the spread.
            const int n = sites::RandomBetween(random, IntegerOf(m_countMin), IntegerOf(m_countMax));
            const auto spread
                = m_spread->currentIndex() == 0 ? ecshop::CategorySpread::kSame : ecshop::CategorySpread::kDifferent;
            std::vector<size_t> picks = ecshop::EntriesForSite(entries.size(), spread, n, cursor);
            return [&, picks = std::move(picks)](sites::SiteConfig& site, std::string& lines) {
                const ecshop::CategoryCreation creation = ecshop::CreateCategoriesOnSite(site, entries, picks,
                    showInNav, [&](const std::string& name, const ecshop::CategoryCreation& sofar) {
                        if (!name.empty())
                            PostCaption(m_createCategories,
                                site.domain + "\r\n" + KC_TEXT("成功 ") + std::to_string(sofar.successes)
                                    + KC_TEXT(" 个；失败 ") + std::to_string(sofar.failures) + KC_TEXT(" 个；") + name);
                        return !m_stop;
                    });
                if (!creation.failedLines.empty())
                    failures += ecshop::FailedCategoriesBlock(site.domain, creation.failedLines);
                lines += ecshop::CountsLine(site.domain, creation.successes, creation.failures);
                failed += creation.failures;
            };
        },
        summary);
    m_createCategories->setText(QStringLiteral("批量创建分类"));
    ShowResult(
        summary, BatchResultTitle(QStringLiteral("创建"), failed, QStringLiteral("个"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("失败的分类："));
}

bool BatchToolWindow::ConfirmDeletion(const QLineEdit* from, const QLineEdit* to, const QString& what)
{
    return ShowMessage(this,
               QStringLiteral("确定要删除 ID 从 ") + from->text() + QStringLiteral(" 到 ") + to->text()
                   + QStringLiteral(" 的") + what + QStringLiteral("吗？"),
               Buttons::OkCancel)
        == Answer::Ok;
}

void BatchToolWindow::DeleteArticles()
{
    if (!ConfirmDeletion(m_articleFrom, m_articleTo, QStringLiteral("文章")))
        return;
    std::string summary;
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    WalkSites(
        m_deleteArticles, QStringLiteral(" 登录中..."),
        [&]() -> SiteJob {
            const int from = IntegerOf(m_articleFrom);
            const int to = IntegerOf(m_articleTo);
            return [&, from, to](sites::SiteConfig& site, std::string& lines) {
                const ecshop::ArticleDeletion deletion = ecshop::DeleteArticlesOnSite(
                    site, from, to, [&] { return !m_stop; },
                    [&](std::int64_t sent) {
                        PostCaption(m_deleteArticles,
                            site.domain + "\r\n" + KC_TEXT(" 已删除第 ") + std::to_string(sent) + KC_TEXT(" 批文章"));
                        return !m_stop;
                    });
                lines += ecshop::BatchesLine(site.domain, deletion.batchesSent);
                failures += ecshop::FailureLines(site.domain, KC_TEXT("文章ID "), deletion.failed);
                failed += static_cast<int>(deletion.failed.size());
            };
        },
        summary);
    m_deleteArticles->setText(QStringLiteral("批量删除文章"));
    ShowResult(summary + "\r\n\r\n" + KC_TEXT("(每批 100 篇)"),
        BatchResultTitle(QStringLiteral("删除"), failed, QStringLiteral("批"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("没有送达的文章批次："));
}

void BatchToolWindow::DeleteCategories()
{
    if (!ConfirmDeletion(m_categoryFrom, m_categoryTo, QStringLiteral("分类")))
        return;
    std::string summary;
    std::string failures; // written by the walk's thread, read once it has ended
    int failed = 0; // the same
    WalkSites(
        m_deleteCategories, QStringLiteral("\n登录中..."),
        [&]() -> SiteJob {
            const int from = IntegerOf(m_categoryFrom);
            const int to = IntegerOf(m_categoryTo);
            return [&, from, to](sites::SiteConfig& site, std::string& lines) {
                const ecshop::CategoryDeletion deletion
                    = ecshop::DeleteCategoriesOnSite(site, from, to, [&](const ecshop::CategoryDeletion& sofar) {
                          PostCaption(m_deleteCategories,
                              site.domain + "\r\n" + KC_TEXT("成功 ") + std::to_string(sofar.successes)
                                  + KC_TEXT(" 个；失败 ") + std::to_string(sofar.failures) + KC_TEXT(" 个"));
                          return !m_stop;
                      });
                lines += ecshop::CountsLine(site.domain, deletion.successes, deletion.failures);
                failures += ecshop::FailureLines(site.domain, KC_TEXT("分类ID "), deletion.failed);
                failed += deletion.failures;
            };
        },
        summary);
    m_deleteCategories->setText(QStringLiteral("批量删除分类"));
    ShowResult(
        summary, BatchResultTitle(QStringLiteral("删除"), failed, QStringLiteral("个"), m_walkLoginFailures, m_stop));
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("删除失败的分类："));
}

void BatchToolWindow::ImportSiteLines()
{
    EditorRequest request;
    request.text = m_siteLines->toPlainText();
    request.hint = ImportHint();
    request.title = QStringLiteral("批量导入站点");
    request.width = 700;
    const std::optional<QString> typed = OpenListEditor(request, &m_main);
    if (!typed)
        return;
    QString shown = *typed;
    m_siteLines->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    QPointer<BatchToolWindow> self(this);
    SiteListEditor& editor = m_main.ListEditor();
    SitePanel& panel = m_main.Panel();
    editor.CommitPanelIfChanged();
    int imported = 0;
    std::string failures;
    std::string unread; // imported sites whose categories could not be read
    const QStringList lines = typed->split(QStringLiteral("\r\n"));
    for (int i = 1; i <= lines.size(); ++i) {
        if (!self || m_closed)
            return; // the window was closed: the import ends here, without a summary
        if (Stopping(m_import))
            break;
        const std::string line = FromQString(lines[i - 1]);
        if (line.empty())
            continue; // a blank line, as a last line break leaves, is no site
        m_import->setText(QStringLiteral("已导入 ") + QString::number(i) + QStringLiteral(" 个站点"));
        PumpWindowEvents();
        if (!self)
            return;
        sites::SiteConfig record = panel.ReadPanel();
        sites::ApplySiteLine(record, line);
        panel.ShowSite(record);
        PumpWindowEvents();
        if (!self)
            return;
        const int added = editor.CommitPanel(false, -1, true);
        if (added == -1) {
            failures += line + "\r\n";
            continue;
        }
        ++imported;
        editor.OnSiteSelected(true);
        PumpWindowEvents();
        if (!self)
            return;
        if (m_readOnImport->isChecked()
            && m_main.CategoryTree().OnReadButton(true) != ecshop::CategoryReadOutcome::Read) {
            if (!self)
                return;
            // The panel still holds the tree of the site shown before: stored with this site, it would send
            // a run into another shop's category ids. The site keeps no category instead, and the result says so.
            panel.ClearCategories();
            unread += line + "\r\n";
        }
        if (!self)
            return;
        if (m_checkAll->isChecked())
            m_main.CategoryTree().SetChecks(ecshop::CategoryChecks::All);
        PumpWindowEvents();
        if (!self)
            return;
        editor.CommitPanel(true, added, true);
        editor.RememberPanel();
        editor.RefreshListCaption();
        const double delay = config::ParseNumber(FromQString(m_importDelay->text()));
        if (std::isfinite(delay) && delay > 0)
            run::WaitWithEvents(static_cast<int>(std::min(delay * 1000.0, 86400000.0)));
    }
    if (!self || m_closed)
        return;
    // A line that was not added leaves its fields in the panel: the panel shows the selected site again, so
    // a later commit cannot write them over it.
    editor.OnSiteSelected(true);
    QString summary = QStringLiteral("导入完成：导入了 ") + QString::number(imported)
        + QStringLiteral(" 个站点，现在总共有 ") + QString::number(m_main.Controls().siteList->count())
        + QStringLiteral(" 个站点");
    if (!unread.empty())
        summary += QStringLiteral("\r\n其中有站点没能读取分类列表（登录失败或没有找到分类），这些站点没有设置分类，"
                                  "请检查后重新读取。");
    ShowMessage(this, summary);
    if (!failures.empty())
        ShowResult(failures, QStringLiteral("这是导入失败的站点信息："));
    if (!unread.empty())
        ShowResult(unread, QStringLiteral("这些站点已导入，但没能读取分类列表："));
}

void BatchToolWindow::ReadAllCategories()
{
    const Scope scope = ReadScope();
    const QString scopeText = scope == Scope::Current ? QStringLiteral("当前网站")
        : scope == Scope::Checked                     ? QStringLiteral("勾选网站")
                                                      : QStringLiteral("全部网站");
    if (ShowMessage(this, QStringLiteral("确定要读取") + scopeText + QStringLiteral("的分类列表？"), Buttons::OkCancel)
        != Answer::Ok)
        return;
    QPointer<BatchToolWindow> self(this);
    MainControls& c = m_main.Controls();
    SiteListEditor& editor = m_main.ListEditor();
    editor.CommitPanelIfChanged();
    const int count = c.siteList->count();
    const int selected = c.siteList->currentRow();
    int done = 0;
    QStringList droppedTicks;
    for (int i = 0; i < count; ++i) {
        if (!ShowSiteInScope(scope, i, selected))
            continue;
        PumpWindowEvents();
        if (!self)
            return;
        ++done;
        if (Stopping(m_readAll))
            break;
        m_readAll->setText(QStringLiteral("正在读取第 ") + QString::number(done) + QStringLiteral(" 个站点"));
        if (m_skipRead->isChecked() && c.categoryTree->topLevelItemCount() > 0)
            continue;
        m_main.CategoryTree().OnReadButton(true);
        if (!self)
            return;
        // Ticks of categories a shop no longer has go with the new tree; the user hears which at the end.
        const QStringList dropped = m_main.CategoryTree().LastDroppedChecks();
        if (!dropped.isEmpty())
            droppedTicks << c.siteList->item(i)->text() + QStringLiteral("：") + dropped.join(QStringLiteral("、"));
        if (m_checkAll->isChecked())
            m_main.CategoryTree().SetChecks(ecshop::CategoryChecks::All);
        PumpWindowEvents();
        if (!self)
            return;
        editor.CommitPanel(true, i, true);
    }
    QString summary = QStringLiteral("批量读取完成！");
    if (!droppedTicks.isEmpty())
        summary += QStringLiteral("\r\n\r\n这些站点勾选过的分类在新的分类列表里已经没有了，勾选已去掉：\r\n")
            + droppedTicks.join(QStringLiteral("\r\n"));
    ShowMessage(this, summary);
}

void BatchToolWindow::CopySiteSettings()
{
    const Scope scope = ReadScope();
    if (scope == Scope::Current) {
        ShowMessage(this, QStringLiteral("请选择批处理网站为勾选网站或全部网站"), Buttons::Ok, Icon::Warning);
        return;
    }
    if (ShowMessage(this,
            QStringLiteral("确定要将当前站点配置（不包括登录信息和分类列表），复制到")
                + (scope == Scope::Checked ? QStringLiteral("勾选网站") : QStringLiteral("全部网站"))
                + QStringLiteral("？"),
            Buttons::OkCancel)
        != Answer::Ok)
        return;
    QPointer<BatchToolWindow> self(this);
    MainControls& c = m_main.Controls();
    SiteListEditor& editor = m_main.ListEditor();
    editor.CommitPanelIfChanged();
    WalkOptions options;
    options.includedContainers = {c.backEndGroup, c.articleGroup, c.enhanceGroup};
    options.excludedNames = {c.categoryTree->objectName()};
    const std::string snapshot = WindowSnapshot(&m_main, options);
    const int count = c.siteList->count();
    int done = 0;
    for (int i = 0; i < count; ++i) {
        if (!ShowSiteInScope(scope, i, -1))
            continue;
        PumpWindowEvents();
        if (!self)
            return;
        ++done;
        if (Stopping(m_copySettings))
            break;
        m_copySettings->setText(QStringLiteral("复制到第 ") + QString::number(done) + QStringLiteral(" 个"));
        ApplyWindowSnapshot(&m_main, snapshot, options);
        PumpWindowEvents();
        if (!self)
            return;
        editor.CommitPanel(true, i, true);
    }
    ShowMessage(this, QStringLiteral("批量复制完成！"));
}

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
