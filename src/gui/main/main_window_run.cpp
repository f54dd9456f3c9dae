// The main window's side of an update run: starting and stopping it, the controls it locks, its completion
// message, the last failure, and the history dashboard.
#include "gui/main/main_window.h"

#include "config/config_store.h"
#include "config/item_list.h"
#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/log/failure_viewer.h"
#include "gui/log/log_window.h"
#include "gui/main/dry_run_action.h"
#include "gui/main/shutdown_window.h"
#include "gui/sites/site_list_editor.h"
#include "platform/run_directory.h"
#include "records/run_database.h"
#include "run/event_wait.h"
#include "run/history_dashboard.h"
#include "run/run_records.h"
#include "run/update_run.h"
#include "text/literal.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <thread>

namespace kc::gui {

namespace {

// The days the "运行历史" dashboard shows, today included.
constexpr int kDashboardDays = 30;

// The controls a run disables: those that change the list or the mode.
std::vector<QWidget*> RunLockedControls(const MainControls& c)
{
    return {c.independent, c.synchronous, c.importButton, c.exportButton, c.upButton, c.downButton, c.enableAllButton,
        c.disableAllButton, c.invertAllButton, c.addButton, c.deleteButton, c.clearButton, c.readCategoriesButton};
}

} // namespace

void MainWindow::ToggleRun(bool calledByTimer)
{
    // During a dry run the start button reads as in a run, and stops it.
    if (m_dryRun->IsActive()) {
        m_dryRun->RequestStop();
        return;
    }
    if (IsRunActive()) {
        m_run->ToggleRun(calledByTimer);
        return;
    }
    if (m_readOnly) {
        const QString why = QStringLiteral("只读打开的窗口不能开始站群更新：") + m_readOnlyHolder;
        if (!calledByTimer)
            ShowMessage(this, why);
        m_log.LogLine(FromQString(why));
        return;
    }
    // "0" sites at once would quietly run one at a time: the user is told, and the box keeps what was typed.
    if (m_c.independent->isChecked() && config::TextToInt(FromQString(m_c.concurrentSites->text())) < 1) {
        const QString problem = QStringLiteral("同时更新站点数必须是 1 或更大的整数，现在是“")
            + m_c.concurrentSites->text() + QStringLiteral("”。请改好后再开始。");
        if (!calledByTimer)
            ShowMessage(this, problem, Buttons::Ok, Icon::Warning);
        m_log.LogLine(KC_TEXT("无法开始站群更新：") + FromQString(problem));
        return;
    }
    // No run without the run directory's lock and journal: a second run in the folder, or one that could not
    // keep its journal, would publish articles twice. The window holding the lock already runs under it.
    auto records = std::make_unique<run::RunRecords>();
    if (const std::string problem = run::OpenRunRecords(
            platform::RunDirectory(), "Kestrune Courier 窗口", *records, false, nullptr, m_directoryLock != nullptr);
        !problem.empty()) {
        if (!calledByTimer)
            ShowMessage(this, QStringLiteral("无法开始站群更新：") + QString::fromUtf8(problem.c_str()));
        m_log.LogLine(KC_TEXT("无法开始站群更新：") + text::FromUtf8(problem));
        return;
    }
    m_records = std::move(records);
    m_dryRunFailure.reset(); // the log window now shows this run
    PrepareKeywordExtractor();
    m_run->SetJournal(m_records->journal.get(),
        calledByTimer ? records::StartedBy::kSchedule : records::StartedBy::kWindow, m_records->history.get());
    m_run->ToggleRun(calledByTimer);
    m_run->SetJournal(nullptr, records::StartedBy::kWindow);
    m_records.reset();
}

services::KeywordExtractor& MainWindow::PrepareKeywordExtractor()
{
    // The built-in word list is large: it is indexed once, by the first run (or dry run) that needs it.
    if (!m_wordListLoaded) {
        for (const sites::SiteConfig& site : m_sites.sites) {
            if (site.enabled && site.keywordsMode == 1) {
                m_wordListLoaded = m_extractor.LoadWordList();
                break;
            }
        }
    }
    return m_extractor;
}

void MainWindow::ShowLastFailure()
{
    QWidget* owner = m_logWindow ? static_cast<QWidget*>(m_logWindow) : this;
    // The log window shows a dry run: its failures, in its own folder (it writes nothing to the settings).
    if (m_dryRunFailure) {
        if (m_dryRunFailure->siteLabel.empty())
            ShowNoFailure(owner);
        else
            ShowFailure(owner, FailureKind::Update, ToQString(m_dryRunFailure->siteLabel), m_dryRunFailure->folder);
        return;
    }
    m_store.SelectSection(KC_TEXT("失败信息"));
    const QString subject = ToQString(m_store.ReadText(KC_TEXT("更新失败的域名用户")));
    ShowFailure(owner, FailureKind::Update, subject);
}

void MainWindow::SaveSettingsAtRunStart()
{
    // No worker has started yet: edits still go straight into the records the run is about to read.
    m_editor->SetRecordsInUse(false);
    SaveSettingsIfChanged(true);
    m_editor->SetRecordsInUse(true);
}

void MainWindow::OnRunStarted()
{
    m_editor->SetRecordsInUse(true);
    m_c.startButton->setText(RunningStartCaption());
    ShowRunBusy(m_c, true);
    m_c.stopSiteButton->setVisible(true);
    m_c.stopSiteButton->raise();
    for (QWidget* control : RunLockedControls(m_c))
        control->setEnabled(false);
    // A dry run cannot start beside a real one; during a dry run the button stays, to stop it.
    if (m_dryRun && !m_dryRun->IsActive())
        m_dryRun->Button()->setEnabled(false);
    ShowLogWindow();
}

void MainWindow::OnRunStopping()
{
    m_c.startButton->setText(StoppingStartCaption());
}

void MainWindow::OnRunEnded(const run::RunSummary& summary, bool calledByTimer)
{
    // The run has written its last row: the run directory is free for another run while the messages below wait.
    if (m_records) {
        m_run->SetJournal(nullptr, records::StartedBy::kWindow);
        m_records.reset();
    }
    for (QWidget* control : RunLockedControls(m_c))
        control->setEnabled(true);
    if (m_dryRun)
        m_dryRun->Button()->setEnabled(true);
    for (int row = 0; row < m_c.siteList->count(); ++row)
        m_c.siteList->SetGreyed(row, false);
    m_c.stopSiteButton->setVisible(false);
    m_c.startButton->setText(IdleStartCaption());
    ShowRunBusy(m_c, false);
    m_editor->SetRecordsInUse(false);
    m_editor->ApplyDeferredCommits();

    // After a stopped run too: the user asked for the machine to go down once the run is over.
    if (m_c.shutDownWhenDone->isChecked()) {
        ShowShutdownCountdown(this);
        return;
    }
    if (calledByTimer) {
        if (m_c.logButton->text() == HideLogCaption())
            ToggleLogWindow();
        return;
    }
    const QString done = CompletionText(summary);
    if (summary.reportPath.empty()) {
        ShowMessage(this, done);
        return;
    }
    if (ShowMessage(this, done, Buttons::OkOpen) == Answer::Open)
        OpenPageInBrowser(this, summary.reportPath);
}

QString CompletionText(const run::RunSummary& summary)
{
    // "总更新了 0 篇" alone would not tell the user that nothing was ticked, that articles failed, or that a
    // site found no article to publish.
    QString reason = summary.noSiteEnabled ? ToQString(run::NoSiteEnabledLine()) + QLatin1Char('\n') : QString();
    // What ran out ended the run early: said first, or the counts below would read as a finished run.
    if (!summary.resourceProblem.empty())
        reason = ToQString(summary.resourceProblem) + QLatin1Char('\n') + reason;
    QString done = reason + QStringLiteral("更新完成！总更新了 ") + QString::number(summary.publishedTotal)
        + QStringLiteral(" 篇文章");
    if (summary.failedTotal > 0)
        done += QStringLiteral("，失败 ") + QString::number(summary.failedTotal) + QStringLiteral(" 篇");
    done += QStringLiteral("，更新耗费 ") + ToQString(summary.duration);
    if (summary.loginFailedSites > 0)
        done += QStringLiteral("\n\n有 ") + QString::number(summary.loginFailedSites)
            + QStringLiteral(" 个站点登录失败，没有更新。");
    if (!summary.sitesWithoutArticles.empty()) {
        done += QStringLiteral("\n\n这些站点没有找到文章（文章目录不存在、是空的，或者文件过滤不对）：");
        for (const std::string& site : summary.sitesWithoutArticles)
            done += QStringLiteral("\n") + ToQString(site);
    }
    if (summary.failedTotal > 0 || summary.loginFailedSites > 0)
        done += QStringLiteral("\n\n失败的原因见日志、更新报告和“查看上次更新失败的原因”。");
    return done;
}

void MainWindow::OpenHistoryDashboard()
{
    const std::filesystem::path home = platform::RunDirectory();
    std::error_code error;
    if (!std::filesystem::exists(records::RunDatabasePath(home), error)) {
        ShowMessage(this,
            QStringLiteral("还没有运行记录：站群更新过一次之后，这里能看到每天发布的文章、失败的原因、各站点的趋势和需"
                           "要注意的站点。"));
        return;
    }
    // A year of a large site group takes a second or two: made on a thread of its own while the window goes on.
    const QString caption = m_c.historyButton->text();
    m_c.historyButton->setEnabled(false);
    m_c.historyButton->setText(QStringLiteral("正在生成.."));
    std::atomic<bool> done{false};
    std::string problem;
    std::filesystem::path written;
    std::thread maker([&] {
        written = run::WriteHistoryDashboard(home, kDashboardDays, problem);
        done.store(true);
    });
    while (!done.load())
        run::WaitWithEvents(50, &done);
    maker.join();
    m_c.historyButton->setText(caption);
    m_c.historyButton->setEnabled(true);
    if (written.empty()) {
        ShowMessage(this, QStringLiteral("运行历史无法生成：") + QString::fromUtf8(problem.c_str()), Buttons::Ok,
            Icon::Warning);
        return;
    }
    OpenPageInBrowser(this, written);
}

void MainWindow::SetSiteLineEnabled(int site, bool enabled)
{
    m_c.siteList->SetGreyed(site - 1, !enabled);
}

void MainWindow::SetStopButtonEnabled(bool enabled)
{
    m_c.stopSiteButton->setEnabled(enabled);
}

void MainWindow::OnTitlesWrittenBack(int site, const std::string& titles)
{
    m_editor->TitlesWrittenBack(site - 1, titles);
}

} // namespace kc::gui
