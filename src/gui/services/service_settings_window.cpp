// The service settings window: its state, the preview, the clipboard functions and the batch over a folder; its
// groups of controls are built in service_settings_groups.cpp.
#include "gui/services/service_settings_window.h"

#include "articles/article_source.h"
#include "config/config_store.h"
#include "gui/common/control_tag.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/main/main_window.h"
#include "gui/state/control_state.h"
#include "gui/tools/tool_widgets.h"
#include "platform/desktop.h"
#include "services/service_batch.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace kc::gui {
namespace {

using namespace tool_widgets;

// How long the mouse rests on a registration link before its help shows, and how long the help stays
// once the mouse has left the link.
constexpr int kHoverMs = 500;
// The preferences section under which RestoreWindowState and SaveWindowState keep this window's
// control values.
constexpr int kHelpLingerMs = 1000;

const std::string& Section()
{
    return KC_TEXT("外调接口");
}

// Both is checked first, then body; with neither checked the result is title. The array order
// comes from TargetRow.
int TargetOf(const std::array<QRadioButton*, 3>& radios)
{
    if (radios[2]->isChecked())
        return services::kTargetBoth;
    return radios[1]->isChecked() ? services::kTargetBody : services::kTargetTitle;
}

QString Clipboard()
{
    return QGuiApplication::clipboard()->text();
}

void SetClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

} // namespace

// Build must run before RestoreWindowState, which fills controls that Build creates. The
// fingerprint is taken after the restore, so closeEvent sees only the user's edits as changes.
// WA_DeleteOnClose deletes the window on an accepted close, so the next OpenServiceSettingsWindow
// builds a new one.
ServiceSettingsWindow::ServiceSettingsWindow(MainWindow& main)
    : QWidget(&main, OwnedToolWindow())
    , m_main(main)
{
    setObjectName(QStringLiteral("外调接口窗口"));
    setWindowTitle(QStringLiteral("设置好分词和伪原创接口信息，主界面就能调用"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(899, 620);
    Build();
    RestoreWindowState(this, m_main.Store(), Section(), {});
    m_keptFingerprint = WindowFingerprint(this, {});

    // Both timers are single-shot. The hover timer shows the help of the last link entered, kept
    // in m_hovered by eventFilter. The hide timer hides every help.
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { ShowHelp(m_hovered); });
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHelpLingerMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] {
        for (HelpLink& link : m_helpLinks)
            link.help->hide();
    });
}

// Must match the initial button text set in BuildPreviewGroup, because RunBatch restores the
// button to this caption at the end.
QString ServiceSettingsWindow::BatchIdleCaption()
{
    return QStringLiteral(" 选择本地目录批量处理..");
}

QString ServiceSettingsWindow::BatchStoppingCaption()
{
    return QStringLiteral(" 正在停止中，请稍候..");
}

// The left column holds the four service groups, with a stretch below them so they stay at the
// top. The right column gets all extra width, with the preview taking the extra height over the
// push group. The connections come last, since the member pointers stay null until the Build*
// calls have run.
void ServiceSettingsWindow::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(BuildBaiduGroup());
    left->addWidget(BuildIflytekGroup());
    left->addWidget(BuildCoreWordsGroup());
    left->addWidget(BuildRewriteGroup());
    left->addStretch(1);
    columns->addLayout(left, 0);
    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(BuildPreviewGroup(), 1);
    right->addWidget(BuildSearchPushGroup(), 0);
    columns->addLayout(right, 1);
    outer->addLayout(columns, 1);

    auto* bottom = new QHBoxLayout;
    m_copyConfiguration = Button(this, u"按钮复制配置", u"复制配置");
    m_pasteConfiguration = Button(this, u"按钮粘贴配置", u"粘贴配置");
    m_copyConfiguration->setToolTip(QStringLiteral("把本窗口的全部设置复制到剪贴板"));
    m_pasteConfiguration->setToolTip(QStringLiteral("用剪贴板中复制的配置替换本窗口的全部设置"));
    bottom->addWidget(m_copyConfiguration);
    bottom->addWidget(m_pasteConfiguration);
    bottom->addSpacing(16);
    // In the bottom row, so that the service groups and their help links keep their places.
    bottom->addWidget(BuildPictureRow(), 1);
    outer->addLayout(bottom);

    connect(m_start, &QPushButton::clicked, this, [this] { StartPreview(); });
    connect(m_batch, &QPushButton::clicked, this, [this] { PressBatch(); });
    connect(m_pasteSource, &QPushButton::clicked, this, [this] { m_sourceBody->setPlainText(Clipboard()); });
    connect(m_copyResult, &QPushButton::clicked, this, [this] { SetClipboard(m_resultBody->toPlainText()); });
    connect(m_copyConfiguration, &QPushButton::clicked, this, [this] { CopyConfiguration(); });
    connect(m_pasteConfiguration, &QPushButton::clicked, this, [this] { PasteConfiguration(); });
}

// Reads the controls afresh on every call. Because RunBatch calls it once per file, edits made
// during a batch apply from the next file on.
services::ServiceCredentials ServiceSettingsWindow::CurrentCredentials() const
{
    services::ServiceCredentials credentials;
    credentials.baiduAppId = FromQString(m_baiduAppId->text());
    credentials.baiduApiKey = FromQString(m_baiduApiKey->text());
    credentials.baiduSecretKey = FromQString(m_baiduSecretKey->text());
    credentials.baiduTarget = TargetOf(m_baiduTarget);
    credentials.iflytekAppId = FromQString(m_iflytekAppId->text());
    credentials.iflytekApiKey = FromQString(m_iflytekApiKey->text());
    credentials.iflytekTarget = TargetOf(m_iflytekTarget);
    credentials.coreWordsApiKey = FromQString(m_coreWordsApiKey->text());
    credentials.coreWordsTarget = TargetOf(m_coreWordsTarget);
    services::ServiceSettings& settings = credentials.settings;
    settings.rewrite.apiKey = FromQString(m_rewriteApiKey->text());
    settings.rewrite.rewriteTitle = m_rewriteTitle->isChecked();
    settings.skipOnFailure = m_skipOnFailure->isChecked();
    settings.pictureNetworks = FromQString(m_pictureNetworks->text());
    settings.rewrite.lengthLimit = services::LengthLimitFromText(FromQString(m_lengthLimit->text()));
    if (m_overLength[1]->isChecked())
        settings.rewrite.overLength = services::kCutToLimit;
    else if (m_overLength[2]->isChecked())
        settings.rewrite.overLength = services::kKeepRestUnrewritten;
    else
        settings.rewrite.overLength = services::kSendWhole;
    return credentials;
}

services::TextService ServiceSettingsWindow::CurrentService() const
{
    if (m_services[1]->isChecked())
        return services::TextService::kIflytek;
    if (m_services[2]->isChecked())
        return services::TextService::kCoreWords;
    if (m_services[3]->isChecked())
        return services::TextService::kRewrite;
    return services::TextService::kBaidu;
}

// title and body are passed by reference and get the service's result in place; the answer is
// collected in a local.
std::string ServiceSettingsWindow::RunPreviewService(std::string& title, std::string& body)
{
    std::string lastAnswer;
    return services::RunTextService(CurrentService(), CurrentCredentials(), title, body, lastAnswer);
}

void ServiceSettingsWindow::StartPreview()
{
    // The call lets window events run while it waits: a second press must not start a call inside it.
    if (IsBusy())
        return;
    m_busy = Busy::kPreview;
    m_start->setText(QStringLiteral("正在调用"));
    // Converted by line so the body round-trips through FromQStringLines and ToQStringLines.
    std::string title = FromQString(m_sourceTitle->text());
    std::string body = FromQStringLines(m_sourceBody->toPlainText());
    RunPreviewService(title, body);
    m_resultTitle->setText(ToQString(title));
    m_resultBody->setPlainText(ToQStringLines(body));
    m_start->setText(QStringLiteral("开始调用"));
    // EndWork runs last, so a close asked for during the call takes effect only after the results
    // are shown.
    EndWork();
}

// A press while a batch runs only sets the stop flag, which the loop checks between files, and
// shows the stopping caption. A press during a preview is ignored. The folder dialog starts from
// the button's tag, the last folder chosen, which is stored before the run.
void ServiceSettingsWindow::PressBatch()
{
    if (m_busy == Busy::kBatch) {
        m_stop = true;
        m_batch->setText(BatchStoppingCaption());
        return;
    }
    if (IsBusy())
        return;
    const std::optional<QString> folder = ChooseFolder(this, QStringLiteral("选择文章所在文件夹："), Tag(m_batch));
    if (!folder || folder->isEmpty())
        return;
    SetTag(m_batch, *folder);
    RunBatch(*folder);
}

// Busy is set before anything else, so the presses and closes that processEvents lets through are
// routed by PressBatch and closeEvent. The first processEvents paints the total before the first
// file is handled.
void ServiceSettingsWindow::RunBatch(const QString& folder)
{
    m_busy = Busy::kBatch;
    m_stop = false;
    std::vector<std::string> files;
    articles::ArticleSource::ScanFolder(FromQString(folder), FromQString(m_filter->text()), files);
    const QString total = QString::number(files.size());
    m_batch->setText(QStringLiteral(" 总共 ") + total + QStringLiteral(" 篇文章，请稍候.."));
    QCoreApplication::processEvents();

    // Outputs written by this batch: a second file given the same title gets a name of its own.
    std::set<std::string> written;
    std::string lastWritten;
    int successes = 0;
    for (size_t k = 0; k < files.size() && !m_stop; ++k) {
        const services::BatchFileResult result
            = services::ProcessBatchFile(files[k], CurrentService(), CurrentCredentials(), &written);
        m_resultTitle->setText(ToQString(result.title));
        m_resultBody->setPlainText(ToQStringLines(result.body));
        if (result.written) {
            ++successes;
            lastWritten = result.outputPath;
        }
        // Skipped once a stop was asked for, so the stopping caption stays until the run ends.
        // Example: with 12 files, after the third and two written, it reads " (12:3) 已成功 2 篇".
        if (!m_stop) {
            m_batch->setText(QStringLiteral(" (") + total + QLatin1Char(':') + QString::number(k + 1)
                + QStringLiteral(") 已成功 ") + QString::number(successes) + QStringLiteral(" 篇"));
        }
        QCoreApplication::processEvents();
    }

    // A window closed meanwhile asks nothing more.
    if (!m_closePending
        && ShowMessage(this, QStringLiteral("批量处理完成！是否立即打开保存目录？"), Buttons::YesNo, Icon::Question)
            == Answer::Yes) {
        // When nothing was written the source folder is opened; otherwise the last written output
        // is revealed.
        if (!lastWritten.empty())
            platform::RevealFile(text::NativePath(lastWritten));
        else
            platform::OpenFolder(text::NativePath(FromQString(folder)));
    }
    m_batch->setText(BatchIdleCaption());
    EndWork();
}

// Copies a snapshot of every visited control. PasteConfiguration accepts it because it holds one
// kLineBreakMark per control.
void ServiceSettingsWindow::CopyConfiguration()
{
    SetClipboard(ToQString(WindowSnapshot(this, {})));
}

// Counts non-overlapping kLineBreakMark occurrences. Each search steps past the previous mark. An
// empty clipboard counts 0 and gets the warning. A snapshot from this window has exactly one mark
// per visited control, so any other count is refused.
void ServiceSettingsWindow::PasteConfiguration()
{
    const std::string snapshot = FromQString(Clipboard());
    // Only a configuration of this window: any other text would land, value by value, in the wrong controls.
    size_t values = 0;
    for (size_t at = snapshot.find(config::kLineBreakMark); at != std::string::npos;
         at = snapshot.find(config::kLineBreakMark, at + config::kLineBreakMark.size()))
        ++values;
    if (values == 0 || values != VisitedControls(this, {}).size()) {
        ShowMessage(this, QStringLiteral("剪贴板里没有复制的接口配置，请先在设置好的窗口中点击“复制配置”。"),
            Buttons::Ok, Icon::Warning);
        return;
    }
    ApplyWindowSnapshot(this, snapshot, {});
}

// Busy is cleared before close(), so the closeEvent that follows accepts instead of deferring
// again.
void ServiceSettingsWindow::EndWork()
{
    m_busy = Busy::kIdle;
    if (m_closePending) {
        m_closePending = false;
        close();
    }
}

void ServiceSettingsWindow::showEvent(QShowEvent* event)
{
    // Opened again while a close waited for the work to end: the window stays.
    m_closePending = false;
    QWidget::showEvent(event);
}

// With a deferred close this runs twice: once when the user closes, and again from EndWork. Each
// pass saves the state. While the fingerprint differs from the one taken at construction, each
// pass also marks the main window's settings dirty and has it reload the service settings.
void ServiceSettingsWindow::closeEvent(QCloseEvent* event)
{
    // Saved at once, also when a call holds the window open: the program may end before it returns.
    SaveWindowState(this, m_main.Store(), Section(), {});
    if (WindowFingerprint(this, {}) != m_keptFingerprint) {
        m_main.SettingsDirty() = true;
        m_main.ReloadServiceSettings();
    }
    if (IsBusy()) {
        // The work ends first (a batch after its current file), then the window closes; until then it is
        // only hidden.
        m_stop = true;
        m_closePending = true;
        hide();
        event->ignore();
        return;
    }
    // The timers are stopped before the accepted close deletes the window, so no timeout touches
    // the help labels during teardown.
    m_hoverTimer.stop();
    m_hideTimer.stop();
    event->accept();
}

// Reuses the open window if tool_widgets::OpenToolWindow returns one. Otherwise a new one is
// created and placed beside the main window. A reused window keeps its place; either way it is
// brought to the front.
ServiceSettingsWindow* OpenServiceSettingsWindow(MainWindow& main)
{
    ServiceSettingsWindow* window = tool_widgets::OpenToolWindow<ServiceSettingsWindow>(&main);
    if (!window) {
        window = new ServiceSettingsWindow(main);
        main.PlaceBesideThis(window);
    }
    MainWindow::BringToFront(window);
    return window;
}

} // namespace kc::gui
