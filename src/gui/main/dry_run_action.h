// The "试运行" button beside the start button: a dry run of the window's current sites and options against
// stand-in shops, with the window locked and the log window showing it as in a run, and the report opened
// in the browser at the end.
#pragma once

#include <QObject>

#include <filesystem>
#include <memory>

class QPushButton;

namespace kc::run {
class DryRun;
} // namespace kc::run

namespace kc::gui {

class MainWindow;

// Lives as long as the window (a child of it). Toggle runs on the window's thread and returns when the dry run
// has ended, processing the window's events throughout, as a run does.
class DryRunAction : public QObject {
public:
    // Creates the button "按钮试运行" beside the start button and connects it.
    explicit DryRunAction(MainWindow& window);
    ~DryRunAction() override;

    // Starts a dry run, or asks the running one to stop. Does nothing while an ordinary run goes.
    void Toggle();
    bool IsActive() const;
    void RequestStop();
    QPushButton* Button() const { return m_button; }
    // The report of the last dry run (empty before one, or when it could not be written).
    const std::filesystem::path& LastReport() const { return m_lastReport; }

private:
    class Host;
    void Start();

    MainWindow& m_window;
    QPushButton* m_button = nullptr;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<run::DryRun> m_dry;
    std::filesystem::path m_lastReport;
};

} // namespace kc::gui
