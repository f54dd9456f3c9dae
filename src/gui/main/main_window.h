// The main window: start-up, the tray icon, the log window, settings saved when they changed, and the
// window's side of an update run.
#pragma once

#include "gui/main/gui_run_host.h"
#include "gui/main/main_controls.h"
#include "gui/sites/site_labels.h"
#include "gui/state/control_state.h"
#include "log/failure_record.h"
#include "log/run_log.h"
#include "platform/run_lock.h"
#include "run/service_rewrite.h"
#include "services/keyword_extractor.h"
#include "sites/site_list.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QSystemTrayIcon;

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::run {
class UpdateRun;
struct RunRecords;
} // namespace kc::run

namespace kc::gui {

class LogWindow;
class SitePanel;
class SiteListEditor;
class CategoryTreeHandlers;
class DryRunAction;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // Builds the window on an open settings store: restores the controls and the site list, shows the saved
    // site, creates the hidden log window and the tray icon.
    explicit MainWindow(config::ConfigStore& store);
    ~MainWindow() override;

    MainControls& Controls() { return m_c; }
    sites::SiteList& Sites() { return m_sites; }
    SitePanel& Panel() { return *m_panel; }
    SiteListEditor& ListEditor() { return *m_editor; }
    CategoryTreeHandlers& CategoryTree() { return *m_categoryTree; }
    log::RunLog& Log() { return m_log; }
    LogWindow* LogView() { return m_logWindow; }
    GuiRunHost& Host() { return m_host; }
    config::ConfigStore& Store() { return m_store; }
    QSystemTrayIcon* Tray() { return m_tray; }

    // Writes what changed since the last save (panel edits, the window's own controls, the site list) to the
    // settings file; with logLines the save is announced in the run log. commitPanel false leaves the panel's
    // edits out (the periodic save decides about them itself).
    void SaveSettingsIfChanged(bool logLines, bool silent = false, bool commitPanel = true);
    // The periodic save: what is committed, without messages, never during a run or a dialog; the panel only
    // when it is at rest (SiteListEditor::PanelAtRest).
    void AutoSave();
    // Shows a window and raises it above the others, restoring it from the minimised state.
    static void BringToFront(QWidget* window);
    bool IsRunActive() const;
    // The kept fingerprint of the window's controls and the site list.
    const std::string& KeptFingerprint() const { return m_keptFingerprint; }
    bool& SettingsDirty() { return m_settingsDirty; }

    // Tray icon events: 1 left button released (show or hide), 3 right button (exit question).
    void OnTrayEvent(int kind);
    // The log button: shows the log window ("关闭日志") or hides it ("查看日志").
    void ToggleLogWindow();
    void ShowLogWindow();
    // Beside the main window within the screen, never over the start and log buttons; on the first show.
    void PlaceLogWindow();
    // The same rules for a tool window before its first show (the batch tool, the service settings): its
    // size (as set, else as its contents ask) is bounded by the screen, never below what its contents need.
    void PlaceBesideThis(QWidget* window);

    // The start button (false) and the schedule timer (true): starts a run, or asks the running one to stop.
    void ToggleRun(bool calledByTimer);
    // The window's one keyword extractor, with the built-in word list in it once an enabled site uses it; the
    // run and the dry run share it.
    services::KeywordExtractor& PrepareKeywordExtractor();
    run::UpdateRun& Engine() { return *m_run; }
    // How the process ends after an accepted close (tests keep the process).
    void SetProcessEnder(std::function<void(int status)> end) { m_endProcess = std::move(end); }

    // The window's side of a run, called through the host on the window's thread.
    void OnRunStarted();
    void SaveSettingsAtRunStart();
    void OnRunStopping();
    void OnRunEnded(const run::RunSummary& summary, bool calledByTimer);
    void SetSiteLineEnabled(int site, bool enabled);
    void SetStopButtonEnabled(bool enabled);
    void OnTitlesWrittenBack(int site, const std::string& titles);
    // A dry run has ended: "查看上次更新失败的原因" shows its last failure until a run starts.
    void OnDryRunEnded(const log::LastFailure& failure) { m_dryRunFailure = failure; }

    // Reads the rewrite settings of the service window's section again (at start-up and after that window
    // closed with changes); runs use them from their next article on.
    void ReloadServiceSettings();
    // The rewrite settings the runs use now.
    run::ServiceRewriter& Rewriter() { return m_rewriter; }

    // The run directory's lock, which the window holds while it is open (gui/main/run_directory_claim.h): its
    // runs use it instead of taking their own.
    void HoldRunDirectory(std::unique_ptr<platform::RunLock> lock) { m_directoryLock = std::move(lock); }
    // Another process holds the run directory (holder: who, as the lock says): the window shows it all, but
    // saves nothing (each save says so) and starts no run; its title says so.
    void OpenReadOnly(const QString& holder);
    bool ReadOnly() const { return m_readOnly; }

    // The periodic save's timer (tests fire its timeout instead of waiting a minute).
    QTimer& AutoSaveTimer() { return m_autoSave; }

    // The options of the window's own settings walk: the four site group boxes left out.
    WalkOptions MainOptions() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ConnectHandlers();
    // The "疑点说明" link: the help text in the list editor's view mode.
    void ShowHelp();
    // "运行历史": the dashboard of the run database, made off the window thread and opened in the browser.
    void OpenHistoryDashboard();
    void UpdateRunOptions();
    std::string CombinedFingerprint();
    void OnFirstActivation();
    // Closes the list editor and the tool windows as their own close would (each saves its state); false when
    // the list editor stays open because the user kept its changes.
    bool CloseToolWindows();
    void ShowLastFailure();

    config::ConfigStore& m_store;
    sites::SiteList m_sites;
    log::RunLog m_log;
    MainControls m_c;
    SiteLabels m_labels;
    bool m_settingsDirty = false;
    std::string m_keptFingerprint;
    std::unique_ptr<SitePanel> m_panel;
    std::unique_ptr<SiteListEditor> m_editor;
    CategoryTreeHandlers* m_categoryTree = nullptr; // a child of the window
    LogWindow* m_logWindow = nullptr;
    bool m_logWindowPlaced = false;
    QSystemTrayIcon* m_tray = nullptr;
    GuiRunHost m_host;
    services::KeywordExtractor m_extractor;
    bool m_wordListLoaded = false;
    std::unique_ptr<run::UpdateRun> m_run;
    std::unique_ptr<run::RunRecords> m_records; // the run directory's lock and journal, held while a run goes
    std::unique_ptr<platform::RunLock> m_directoryLock; // held while the window is open (none in most tests)
    bool m_readOnly = false;
    QString m_readOnlyHolder;
    bool m_readOnlyToldUnsaved = false;
    DryRunAction* m_dryRun = nullptr; // the "试运行" button beside the start button; a child of the window
    // The last failure of the dry run the log window shows last; none while it shows a run (or nothing).
    std::optional<log::LastFailure> m_dryRunFailure;
    std::function<void(int)> m_endProcess;
    run::ServiceRewriter m_rewriter;
    QTimer m_autoSave;
    static constexpr int kAutoSaveMs = 60000;
    bool m_activated = false;
    bool m_closing = false;
};

// The completion message of a run: what was published, what failed, which sites could not log in or found
// no article.
QString CompletionText(const run::RunSummary& summary);

} // namespace kc::gui
