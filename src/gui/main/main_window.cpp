// The main window's lifecycle: creation, first activation, tray, close, and the settings save.
#include "gui/main/main_window.h"

#include "config/config_store.h"
#include "config/item_list.h"
#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/log/log_window.h"
#include "gui/main/app_icon.h"
#include "gui/main/dry_run_action.h"
#include "gui/main/help_text.h"
#include "gui/main/worker_priority.h"
#include "gui/schedule/schedule_window.h"
#include "gui/services/service_settings_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/list_input.h"
#include "gui/sites/site_list_editor.h"
#include "gui/sites/site_panel.h"
#include "gui/tools/captcha_switch_window.h"
#include "gui/tools/pinyin_window.h"
#include "gui/tools/random_text_window.h"
#include "http/http_client.h"
#include "platform/desktop.h"
#include "platform/run_directory.h"
#include "run/run_records.h"
#include "run/update_run.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kc::gui {
namespace {

// The access method the HTTP layer reads at each request, from any thread.
std::atomic<int> g_accessMethod{0};

const std::string& MainSection()
{
    return KC_TEXT("基本配置");
}

QString ProductName()
{
    return QStringLiteral("Kestrune Courier");
}

// The program's name and version; when the files lie somewhere the user did not name on the command line (an
// installed program's own folder, or $KESTRUNE_HOME), that folder too, so the user finds them.
QString MainWindowTitle()
{
    QString title = QStringLiteral("Kestrune Courier v1.0.1.0");
    const platform::RunDirectorySource source = platform::CurrentRunDirectorySource();
    if (source == platform::RunDirectorySource::kUserData || source == platform::RunDirectorySource::kEnvironment)
        title += QStringLiteral(" — ") + ToQString(text::InternalPath(platform::RunDirectory()));
    return title;
}

} // namespace

MainWindow::MainWindow(config::ConfigStore& store)
    : m_store(store)
    , m_host(*this)
{
    setObjectName(QStringLiteral("主窗口"));
    setWindowTitle(MainWindowTitle());
    setWindowIcon(AppIcon());
    resize(989, 694);

    m_c = BuildMainControls(this);
    m_panel = std::make_unique<SitePanel>(m_c, this);
    m_editor = std::make_unique<SiteListEditor>(m_c, *m_panel, m_sites, m_store, m_labels, m_settingsDirty, this);
    m_editor->SetPreviousSite(-1);
    m_categoryTree = new CategoryTreeHandlers(m_c, *m_panel, *m_editor, this);

    RestoreWindowState(this, m_store, MainSection(), MainOptions());
    // The service settings window saves this option of the run under its own section.
    ReloadServiceSettings();
    const int saved = sites::LoadSites(m_store, m_sites);
    m_editor->ShowNewLines();
    // A saved line that is gone (or none) falls back to the first site, so the panel never shows placeholder
    // values while there are sites to show.
    m_editor->SelectLine(saved >= 0 && saved < m_c.siteList->count() ? saved : (m_c.siteList->count() > 0 ? 0 : -1));
    m_editor->OnSiteSelected(false);
    m_panel->UpdateGlobalQuota();

    m_logWindow = new LogWindow(this);
    m_logWindow->SetLogSource([this] { return m_log.LocateCaption(); }, [this] { return m_log.CurrentFile(); });
    m_logWindow->SetFailureViewer([this] { ShowLastFailure(); });
    connect(m_logWindow, &LogWindow::hiddenByUser, this, [this] { m_c.logButton->setText(ShowLogCaption()); });
    m_log.SetView(m_logWindow->View());
    // Styles, layout and glyphs are settled now, off screen, so that the first show at a run start costs
    // the window no more than an ordinary repaint.
    m_logWindow->ensurePolished();
    m_logWindow->layout()->activate();
    (void)m_logWindow->grab();
    m_log.SetSiteLabels([this](int site) { return m_labels.Label(site); });

    m_keptFingerprint = CombinedFingerprint();

    m_tray = new QSystemTrayIcon(AppIcon(), this);
    m_tray->setToolTip(ProductName());
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            OnTrayEvent(1);
        else if (reason == QSystemTrayIcon::Context)
            OnTrayEvent(3);
    });
    // Desktops without a notification area (and the test platform) get no icon; the window works as well.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();

    m_run = std::make_unique<run::UpdateRun>(m_sites, m_log, m_host, &m_store, &m_extractor);
    m_run->SetRewriter(m_rewriter.Function(m_log));
    m_dryRun = new DryRunAction(*this);
    m_editor->SetStopRequester([this](int index) {
        // The worker reads the flag at its next article pick.
        sites::SetSiteStopRequested(m_sites.sites[static_cast<size_t>(index)], true);
    });

    ConnectHandlers();
    UpdateRunOptions();

    // Edits reach the file within a minute even if the program never gets to close.
    m_autoSave.setInterval(kAutoSaveMs);
    connect(&m_autoSave, &QTimer::timeout, this, [this] { AutoSave(); });
    m_autoSave.start();
    http::SetAccessMethodProvider([] {
        YieldToWindowThread();
        return g_accessMethod.load();
    });
    m_endProcess = [this](int status) {
        // A run in progress is not stopped first: its workers would hold the event loop for minutes.
        if (m_run->IsRunActive()) {
            std::fflush(nullptr);
            std::_Exit(status);
        }
        QCoreApplication::exit(status);
    };
}

MainWindow::~MainWindow()
{
    // A run still going (only when the window goes away inside one) ends before the records it uses.
    m_run.reset();
    http::SetAccessMethodProvider({});
    m_log.SetView({});
    m_log.SetSiteLabels({});
}

WalkOptions MainWindow::MainOptions() const
{
    WalkOptions options;
    options.excludedContainers = {m_c.siteGroup, m_c.backEndGroup, m_c.articleGroup, m_c.enhanceGroup};
    return options;
}

std::string MainWindow::CombinedFingerprint()
{
    // The window's own controls and, since the list sits in an excluded group box, the site list apart.
    WalkOptions list;
    list.includedNames = QStringList{m_c.siteList->objectName()};
    return WindowFingerprint(this, MainOptions()) + '|' + WindowFingerprint(this, list);
}

void MainWindow::ConnectHandlers()
{
    m_panel->Connect();
    m_editor->Connect();
    m_categoryTree->Connect();
    ConnectListButtons(m_c, *m_editor, this);
    connect(m_c.helpLink, &QLabel::linkActivated, this, [this] { ShowHelp(); });
    connect(m_c.batchLink, &QLabel::linkActivated, this, [this] { OpenBatchTool(*this); });
    connect(m_c.batchIcon, &QToolButton::clicked, this, [this] { OpenBatchTool(*this); });
    const auto openSchedule = [this] { BringToFront(ScheduleWindowOf(*this, true)); };
    connect(m_c.scheduleLink, &QLabel::linkActivated, this, openSchedule);
    connect(m_c.scheduleIcon, &QToolButton::clicked, this, openSchedule);
    connect(m_c.serviceLink, &QLabel::linkActivated, this, [this] { OpenServiceSettingsWindow(*this); });
    connect(m_c.serviceIcon, &QToolButton::clicked, this, [this] { OpenServiceSettingsWindow(*this); });
    // Opened the first time beside the window, off its start and log buttons, as the other tool windows.
    const auto openCaptcha = [this] {
        if (!findChild<CaptchaSwitchWindow*>(QString(), Qt::FindDirectChildrenOnly))
            PlaceBesideThis(new CaptchaSwitchWindow(m_store, this));
        OpenCaptchaSwitchWindow(this, m_store);
    };
    connect(m_c.captchaLink, &QLabel::linkActivated, this, openCaptcha);
    connect(m_c.captchaIcon, &QToolButton::clicked, this, openCaptcha);
    connect(m_c.logButton, &QPushButton::clicked, this, [this] { ToggleLogWindow(); });
    connect(m_c.historyButton, &QPushButton::clicked, this, [this] { OpenHistoryDashboard(); });
    connect(m_c.startButton, &QPushButton::clicked, this, [this] { ToggleRun(false); });
    for (QAbstractButton* box :
        std::initializer_list<QAbstractButton*>{m_c.independent, m_c.synchronous, m_c.globalQuotaEnabled,
            m_c.shutDownWhenDone, m_c.retryOnFailure, m_c.publishInReadOrder, m_c.enhancedSubmit})
        connect(box, &QAbstractButton::toggled, this, [this] { UpdateRunOptions(); });
    for (QLineEdit* edit : {m_c.concurrentSites, m_c.roundInterval, m_c.globalQuota})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateRunOptions(); });
    connect(m_c.accessMethod, &QComboBox::currentIndexChanged, this, [this] { UpdateRunOptions(); });
}

void MainWindow::ReloadServiceSettings()
{
    m_rewriter.Set(services::LoadServiceSettings(m_store));
    UpdateRunOptions();
}

void MainWindow::ShowHelp()
{
    EditorRequest request;
    request.title = QStringLiteral("疑点说明");
    request.text = HelpText();
    request.viewOnly = true;
    request.width = 640;
    request.height = 420;
    OpenListEditor(request, this);
}

void MainWindow::UpdateRunOptions()
{
    run::RunOptions options;
    options.independent = m_c.independent->isChecked();
    options.concurrentSites = FromQString(m_c.concurrentSites->text());
    options.roundInterval = FromQString(m_c.roundInterval->text());
    options.globalQuotaEnabled = m_c.globalQuotaEnabled->isChecked();
    options.globalQuota = FromQString(m_c.globalQuota->text());
    options.shutDownWhenDone = m_c.shutDownWhenDone->isChecked();
    options.retryOnFailure = m_c.retryOnFailure->isChecked();
    options.publishInReadOrder = m_c.publishInReadOrder->isChecked();
    options.accessMethod = m_c.accessMethod->currentIndex();
    options.enhancedSubmit = m_c.enhancedSubmit->isChecked();
    const services::ServiceSettings services = m_rewriter.Get();
    options.skipOnRewriteFailure = services.skipOnFailure;
    options.pictureNetworks = services.pictureNetworks;
    g_accessMethod.store(options.accessMethod);
    m_host.SetOptions(options);
}

void MainWindow::AutoSave()
{
    // Never inside a dialog's or a run's own event processing, and never with a message: a panel that does
    // not pass the checks at this moment waits for the user's next commit.
    if (IsRunActive() || QApplication::activeModalWidget() || m_closing)
        return;
    // The timer knows nothing of what the user is doing: it saves what is committed (the site list, the
    // window's options) and commits the panel only when it is at rest. A domain typed for the next "添加", or
    // a number half typed, never goes into the selected site behind the user's back.
    if (m_editor->PanelAtRest())
        m_editor->CommitPanelIfChanged(true);
    SaveSettingsIfChanged(false, true, false);
}

void MainWindow::OpenReadOnly(const QString& holder)
{
    m_readOnly = true;
    m_readOnlyHolder = holder;
    m_store.SetReadOnly(true);
    setWindowTitle(MainWindowTitle() + QStringLiteral("（只读）"));
}

bool MainWindow::IsRunActive() const
{
    return kc::gui::IsRunActive(m_c);
}

void MainWindow::SaveSettingsIfChanged(bool logLines, bool silent, bool commitPanel)
{
    if (commitPanel)
        m_editor->CommitPanelIfChanged(silent);
    const std::string fingerprint = CombinedFingerprint();
    if (fingerprint != m_keptFingerprint) {
        m_settingsDirty = true;
        m_keptFingerprint = fingerprint;
    }
    if (!m_settingsDirty)
        return;
    if (m_readOnly) {
        // Nothing is written; the user hears it once, not at every periodic save.
        if (!silent && !m_readOnlyToldUnsaved) {
            m_readOnlyToldUnsaved = true;
            ShowMessage(this, QStringLiteral("这个窗口是只读打开的，所做的修改不会保存：") + m_readOnlyHolder);
        }
        return;
    }
    m_settingsDirty = false;
    if (logLines)
        m_log.LogLine(KC_TEXT("正在保存配置中.."));
    SaveWindowState(this, m_store, MainSection(), MainOptions());
    const sites::SiteList& list = m_editor->ListForSaving();
    sites::SaveSites(m_store, list);
    for (size_t n = list.Count() + 1;; ++n) {
        if (m_store.DeleteEntry(sites::SiteSection(static_cast<int>(n)), {}, true) != config::kDone)
            break;
    }
    if (ScheduleWindow* schedule = ScheduleWindowOf(*this, false))
        schedule->SaveSchedule();
    if (!m_store.Save()) {
        // Nothing is lost yet: the next save tries again.
        m_settingsDirty = true;
        if (!silent)
            ShowMessage(this, QStringLiteral("保存配置失败，请检查运行目录是否可写：\r\n") + ToQString(m_store.Path()));
        return;
    }
    if (logLines)
        m_log.LogLine(KC_TEXT("保存配置完成"));
}

void MainWindow::BringToFront(QWidget* window)
{
    if (window->isHidden())
        window->show();
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void MainWindow::OnTrayEvent(int kind)
{
    if (kind == 1) {
        setVisible(!isVisible());
        if (isVisible())
            BringToFront(this);
        return;
    }
    if (kind != 3)
        return;
    const QString question = QStringLiteral("确定要退出本软件《") + ProductName() + QStringLiteral("》吗？");
    if (ShowMessage(this, question, Buttons::OkCancel) != Answer::Ok)
        return;
    m_tray->hide();
    close();
}

void MainWindow::ToggleLogWindow()
{
    if (!m_logWindow)
        return;
    if (m_c.logButton->text() == HideLogCaption()) {
        m_c.logButton->setText(ShowLogCaption());
        m_logWindow->hide();
        return;
    }
    ShowLogWindow();
}

void MainWindow::ShowLogWindow()
{
    if (!m_logWindow)
        return;
    m_c.logButton->setText(HideLogCaption());
    if (!m_logWindowPlaced) {
        PlaceLogWindow();
        m_logWindowPlaced = true;
    }
    m_logWindow->show();
    BringToFront(m_logWindow);
}

void MainWindow::PlaceLogWindow()
{
    PlaceBesideThis(m_logWindow);
}

void MainWindow::PlaceBesideThis(QWidget* window)
{
    const QRect buttons = QRect(m_c.startButton->mapToGlobal(QPoint(0, 0)), m_c.startButton->size())
                              .united(QRect(m_c.logButton->mapToGlobal(QPoint(0, 0)), m_c.logButton->size()));
    PlaceBesideOwner(window, this, buttons);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    if (IsRunActive()
        && ShowMessage(this, QStringLiteral("当前正在更新中，请问是否还继续退出？"), Buttons::YesNo) == Answer::No) {
        event->ignore();
        return;
    }
    // An edit the selected site cannot take (a duplicate domain, an emptied password) is not dropped behind the
    // user's back once the window is gone: the user decides while it is still there to be corrected.
    const QString problem = m_editor->UncommittablePanel();
    if (!problem.isEmpty()
        && ShowMessage(this,
               QStringLiteral("当前站点的修改无法保存：") + problem
                   + QStringLiteral("\r\n\r\n点“是”放弃这个修改并退出；点“否”回到窗口，改好后再退出。"),
               Buttons::YesNo, Icon::Warning)
            == Answer::No) {
        event->ignore();
        return;
    }
    if (!CloseToolWindows()) {
        event->ignore();
        return;
    }
    hide();
    if (m_logWindow) {
        m_logWindow->hide();
        m_log.SetView({});
        delete m_logWindow;
        m_logWindow = nullptr;
    }
    SaveSettingsIfChanged(false, false, problem.isEmpty());
    m_closing = true;
    event->accept();
    if (m_endProcess)
        m_endProcess(0);
}

bool MainWindow::CloseToolWindows()
{
    // The list editor first: after a change it asks whether to drop it, and "否" keeps the program open.
    if (ListEditorWindow* editor = ListEditorWindow::Current(); editor && !editor->close())
        return false;
    // The process ends without closing its windows: each tool window is closed here, so that it keeps what
    // the user entered as its own close does. The batch tool's pinyin and random text windows go before the
    // batch tool that owns them.
    std::vector<QPointer<QWidget>> tools;
    const auto collect = [&](const auto& found) {
        for (QWidget* window : found)
            tools.emplace_back(window);
    };
    collect(findChildren<PinyinWindow*>());
    collect(findChildren<RandomTextWindow*>());
    collect(findChildren<BatchToolWindow*>());
    collect(findChildren<ServiceSettingsWindow*>());
    collect(findChildren<CaptchaSwitchWindow*>());
    collect(findChildren<ScheduleWindow*>());
    for (const QPointer<QWidget>& tool : tools) {
        if (tool)
            tool->close();
    }
    return true;
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activated) {
        m_activated = true;
        OnFirstActivation();
    }
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window the session starts at login may never be activated (the desktop keeps the focus where the user
    // has it); the task the user asked to start with the program starts once the window is up, all the same.
    if (!m_activated) {
        QTimer::singleShot(0, this, [this] {
            if (!m_activated && isVisible()) {
                m_activated = true;
                OnFirstActivation();
            }
        });
    }
}

void MainWindow::OnFirstActivation()
{
    m_store.SelectSection(MainSection());
    if (!m_store.ReadBool(KC_TEXT("自动开启计划任务"), false))
        return;
    ScheduleWindow* schedule = ScheduleWindowOf(*this, true);
    BringToFront(schedule);
    schedule->PressStart();
}

} // namespace kc::gui
