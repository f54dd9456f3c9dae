// The dry run from the window: its host (the window's side of a run, without the settings save, the title
// write-back, the completion message and the shutdown), the run itself and the report.
#include "gui/main/dry_run_action.h"

#include "gui/common/check_list_box.h"
#include "gui/common/control_tag.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_window.h"
#include "gui/sites/site_list_editor.h"
#include "platform/desktop.h"
#include "platform/run_directory.h"
#include "run/dry_run.h"
#include "run/dry_run_report.h"
#include "run/resource_problem.h"
#include "services/search_push.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace kc::gui {
namespace {

QString IdleCaption()
{
    return QStringLiteral("试运行");
}

QString RunningCaption()
{
    return QStringLiteral("停止试运行");
}

} // namespace

// The window's host with the dry run's differences. The controls the window locks at a run's start are
// noted as it locks them, so that exactly those are unlocked again.
class DryRunAction::Host : public run::RunHost {
public:
    Host(MainWindow& window, QPushButton* button)
        : m_window(window)
        , m_button(button)
    {
    }

    run::RunOptions Options() const override { return m_window.Host().Options(); }
    void RunStarted() override
    {
        std::vector<QWidget*> enabled;
        for (QWidget* widget : m_window.findChildren<QWidget*>()) {
            if (!widget->testAttribute(Qt::WA_Disabled))
                enabled.push_back(widget);
        }
        m_window.OnRunStarted();
        m_locked.clear();
        for (QWidget* widget : enabled) {
            if (widget->testAttribute(Qt::WA_Disabled))
                m_locked.emplace_back(widget);
        }
        // It stops sites of the window's own records, which a dry run does not use.
        m_window.Controls().stopSiteButton->setVisible(false);
        ShowRunBusy(m_window.Controls(), true);
        m_button->setText(RunningCaption());
    }
    void SaveSettingsIfChanged() override { }
    void RunStopping() override { m_window.Host().RunStopping(); }
    void SetSiteLineEnabled(int site, bool enabled) override { m_window.Host().SetSiteLineEnabled(site, enabled); }
    void SetStopButtonEnabled(bool) override { }
    void CustomTitlesWrittenBack(int, const std::string&) override { }
    void RunEnded(const run::RunSummary&, bool) override
    {
        MainControls& c = m_window.Controls();
        for (const QPointer<QWidget>& widget : m_locked) {
            if (widget)
                widget->setEnabled(true);
        }
        m_locked.clear();
        for (int row = 0; row < c.siteList->count(); ++row)
            c.siteList->SetGreyed(row, false);
        c.stopSiteButton->setVisible(false);
        c.startButton->setText(IdleStartCaption());
        ShowRunBusy(c, false);
        m_window.ListEditor().SetRecordsInUse(false);
        m_window.ListEditor().ApplyDeferredCommits();
        m_button->setText(IdleCaption());
    }

private:
    MainWindow& m_window;
    QPushButton* m_button;
    std::vector<QPointer<QWidget>> m_locked;
};

DryRunAction::DryRunAction(MainWindow& window)
    : QObject(&window)
    , m_window(window)
{
    MainControls& c = window.Controls();
    m_button = new QPushButton(IdleCaption(), c.runGroup);
    m_button->setObjectName(QStringLiteral("按钮试运行"));
    m_button->setToolTip(QStringLiteral("用当前的站点和设置试运行一次：文章发到本机代替各网站的试运行网站（EcShop "
                                        "网店、WordPress 网站），不发到真实网站，不删除文章、不用掉指定标题、"
                                        "不改动配置文件；结束后在浏览器中打开报告"));
    // Not a setting: its caption is never saved, restored or counted in the window's fingerprint.
    SetTag(m_button, NoSaveTag());
    // Narrow enough to leave the window its size; it grows into any room the row has.
    m_button->setMinimumSize(56, 30);
    // Beside the start button, in the column after it, above the history button.
    if (auto* grid = qobject_cast<QGridLayout*>(c.runGroup->layout()))
        grid->addWidget(m_button, 0, kAfterStartColumn, 1, 1);
    m_host = std::make_unique<Host>(window, m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { Toggle(); });
}

DryRunAction::~DryRunAction() = default;

bool DryRunAction::IsActive() const
{
    return m_dry && m_dry->IsRunActive();
}

void DryRunAction::RequestStop()
{
    if (m_dry)
        m_dry->RequestStop();
}

void DryRunAction::Toggle()
{
    // What the system refuses on the way (memory for a large group's stand-ins or its report) ends the dry run with
    // a message naming it, and the window goes on.
    try {
        Start();
    } catch (...) {
        const std::string line = run::ResourceProblemLine(std::current_exception());
        m_dry.reset();
        ShowMessage(&m_window, QStringLiteral("试运行已停止：") + ToQString(line));
    }
}

void DryRunAction::Start()
{
    if (m_dry) {
        // A press while the dry run goes (handled inside its waits) stops it.
        m_dry->RequestStop();
        return;
    }
    if (m_window.IsRunActive())
        return;
    // What the panel shows is what the dry run uses, as a run commits it; nothing is saved.
    m_window.ListEditor().CommitPanelIfChanged(false);
    const sites::SiteList& sites = m_window.Sites();
    run::DryRunOptions options;
    options.outputFolder = platform::RunDirectory() / text::NativePath(KC_TEXT("试运行"));
    m_dry = std::make_unique<run::DryRun>(sites, m_window.Log(), *m_host, &m_window.PrepareKeywordExtractor(), options);
    // What a run would tell the search engines is listed in the report; nothing is pushed.
    m_dry->Controller().SetSearchPushDefaults(services::LoadSearchPushDefaults(m_window.Store()));
    std::string error;
    if (!m_dry->StartShops(error)) {
        m_dry.reset();
        ShowMessage(&m_window, ToQString(error));
        return;
    }
    std::string problem;
    if (!m_dry->Run(&problem)) {
        m_dry.reset();
        ShowMessage(&m_window,
            problem.empty() ? QStringLiteral("试运行无法开始：另一个试运行正在占用本程序的网络连接。")
                            : QStringLiteral("试运行无法开始：") + QString::fromUtf8(problem.c_str()));
        return;
    }
    // The run stopped for what ran out: said in a message, the report still shows what was done until then.
    if (const std::string& ranOut = m_dry->Summary().resourceProblem; !ranOut.empty())
        ShowMessage(&m_window, ToQString(ranOut));
    m_lastReport = run::WriteDryRunReport(*m_dry);
    m_window.OnDryRunEnded(m_dry->LastFailure());
    m_dry.reset();
    if (m_lastReport.empty()) {
        ShowMessage(
            &m_window, QStringLiteral("试运行报告无法写入：") + ToQString(text::InternalPath(options.outputFolder)));
        return;
    }
    m_window.Log().LogLine(KC_TEXT("试运行报告：") + text::InternalPath(m_lastReport));
    OpenPageInBrowser(&m_window, m_lastReport);
}

} // namespace kc::gui
