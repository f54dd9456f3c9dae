// The scheduled-task window: its controls, the time point list, the task timer and start at login.
#include "gui/schedule/schedule_window.h"

#include "config/config_store.h"
#include "gui/common/check_list_box.h"
#include "gui/common/message_box.h"
#include "gui/common/named_widgets.h"
#include "gui/common/qt_text.h"
#include "gui/common/window_placement.h"
#include "gui/main/main_window.h"
#include "gui/state/control_state.h"
#include "platform/autostart.h"
#include "platform/run_directory.h"
#include "schedule/time_point.h"
#include "text/literal.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace kc::gui {
namespace {

using named_widgets::Button;
using named_widgets::Check;

// One schedule window per main window: the QPointer turns null once the window deletes itself on
// close, so ScheduleWindowOf builds a new one next time; entries are never removed.
std::map<const MainWindow*, QPointer<ScheduleWindow>>& Windows()
{
    static std::map<const MainWindow*, QPointer<ScheduleWindow>> windows;
    return windows;
}

// The start button's caption is the task's state: PressStart and Tick compare against these two
// captions rather than a flag.
QString TaskIdleCaption()
{
    return QStringLiteral("开始任务");
}

QString TaskRunningCaption()
{
    return QStringLiteral("停止任务");
}

const std::string& Section()
{
    static const std::string section = KC_TEXT("基本配置");
    return section;
}

// Reads the process's own path from /proc; where that link cannot be read, Qt's idea of the
// application file is used instead.
std::filesystem::path ThisExecutable()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(QApplication::applicationFilePath().toStdString()) : path;
}

} // namespace

ScheduleWindow::ScheduleWindow(MainWindow& main)
    : QWidget(&main, OwnedToolWindow())
    , m_main(main)
{
    setObjectName(QStringLiteral("计划任务窗口"));
    setWindowTitle(QStringLiteral("计划任务 - 在指定时间点自动“开始站群更新”"));
    resize(549, 357);
    Build();

    // The time points come from their own file, the two check boxes and the dated box from the
    // store's section, each box defaulting to its current state when no value is stored.
    ShowPoints(schedule::LoadTimePoints(schedule::TimePointFilePath()));
    config::ConfigStore& store = m_main.Store();
    store.SelectSection(Section());
    m_startTask->setChecked(store.ReadBool(KC_TEXT("自动开启计划任务"), m_startTask->isChecked()));
    m_startAtLogin->setChecked(store.ReadBool(KC_TEXT("开机自动启动本软件"), m_startAtLogin->isChecked()));
    RestoreControlState(m_dated, store);
    m_date->setEnabled(m_dated->isChecked());
    // Taken after everything is restored, so closeEvent marks the main window's settings dirty
    // only for changes made in this window.
    m_keptFingerprint = WindowFingerprint(this, {});
}

void ScheduleWindow::Build()
{
    auto* layout = new QVBoxLayout(this);
    auto* pointRow = new QHBoxLayout;
    m_dated = Check(this, u"选择框日期", u"日期：");
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("日期框日期"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    m_time = new QLineEdit(QStringLiteral("12:12:12"), this);
    m_time->setObjectName(QStringLiteral("编辑框时间"));
    m_time->setFixedWidth(90);
    m_readNow = Button(this, u"按钮读当前时间", u"<< 读当前时间");
    pointRow->addWidget(m_dated);
    pointRow->addWidget(m_date);
    pointRow->addWidget(m_time);
    pointRow->addWidget(m_readNow);
    pointRow->addStretch(1);
    layout->addLayout(pointRow);

    auto* middle = new QHBoxLayout;
    m_list = new CheckListBox(this);
    m_list->setObjectName(QStringLiteral("选择列表框计划列表"));
    middle->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    m_add = Button(this, u"按钮添加", u"添加时间点");
    m_modify = Button(this, u"按钮修改", u"修改");
    m_delete = Button(this, u"按钮删除", u"删除时间点");
    m_clear = Button(this, u"按钮清空", u"清空时间点");
    m_start = Button(this, u"按钮开始任务", u"开始任务");
    m_help = Button(this, u"按钮使用前必看", u"帮助");
    // The task's state has a line of its own: the help button always reads "帮助".
    m_status = named_widgets::Named(new QLabel(QStringLiteral("任务未开始"), this), u"标签任务状态");
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Room for two lines, so "到点更新" plus the due point's text fits without the button column
    // moving.
    m_status->setMinimumHeight(2 * m_status->fontMetrics().lineSpacing() + 4);
    for (QPushButton* button : {m_add, m_modify, m_delete, m_clear})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_status);
    buttons->addWidget(m_start);
    buttons->addWidget(m_help);
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    auto* options = new QHBoxLayout;
    m_startAtLogin = Check(this, u"选择框开机启动", u"开机自动启动本软件");
    m_startTask = Check(this, u"选择框开始任务", u"启动软件时开始任务");
    options->addWidget(m_startAtLogin);
    options->addWidget(m_startTask);
    options->addStretch(1);
    layout->addLayout(options);

    m_timer.setObjectName(QStringLiteral("时钟计划任务"));
    m_timer.setParent(this);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });

    connect(m_dated, &QCheckBox::clicked, this, [this] { m_date->setEnabled(m_dated->isChecked()); });
    connect(m_readNow, &QPushButton::clicked, this, [this] { ReadCurrentTime(); });
    // A new point is added ticked and selected; an empty result from PointFromControls means the
    // input was rejected and already reported.
    connect(m_add, &QPushButton::clicked, this, [this] {
        const QString point = PointFromControls();
        if (!point.isEmpty())
            m_list->setCurrentRow(m_list->AddLine(point, true));
    });
    connect(m_modify, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0)
            return;
        const QString point = PointFromControls();
        if (!point.isEmpty())
            m_list->SetText(row, point);
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const int row = m_list->currentRow();
        if (row < 0)
            return;
        delete m_list->takeItem(row);
        if (m_list->count() == 0)
            return;
        // The row that took the deleted one's place is selected, or the new last row: deleting row
        // 2 of three leaves two rows and selects row 1.
        const int next = std::min(row, m_list->count() - 1);
        m_list->setCurrentRow(next);
        ShowLine(next);
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (ShowMessage(this, QStringLiteral("确定要全部删除时间点吗？"), Buttons::OkCancel) == Answer::Ok)
            m_list->clear();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowLine(row);
    });
    connect(m_start, &QPushButton::clicked, this, [this] { PressStart(); });
    connect(m_help, &QPushButton::clicked, this, [this] { ShowMessage(this, HelpText()); });
    // The choice is written to the store at once, not only when the window saves.
    connect(m_startTask, &QCheckBox::clicked, this, [this] {
        m_main.Store().SelectSection(Section());
        m_main.Store().WriteBool(KC_TEXT("自动开启计划任务"), m_startTask->isChecked());
    });
    connect(m_startAtLogin, &QCheckBox::clicked, this, [this] { SetStartAtLogin(m_startAtLogin->isChecked()); });
}

std::vector<schedule::TimePoint> ScheduleWindow::Points() const
{
    // One entry per list row in list order: its text, its stored value and whether it is ticked.
    std::vector<schedule::TimePoint> points;
    for (int row = 0; row < m_list->count(); ++row)
        points.push_back(
            {FromQString(m_list->item(row)->text()), static_cast<int>(m_list->Value(row)), m_list->IsChecked(row)});
    return points;
}

void ScheduleWindow::ShowPoints(const std::vector<schedule::TimePoint>& points)
{
    m_list->clear();
    for (const schedule::TimePoint& point : points)
        m_list->AddLine(ToQString(point.text), point.checked, point.value);
}

QString ScheduleWindow::PointFromControls()
{
    QString point = m_time->text();
    // With the date box checked, the point becomes the date in yyyy-MM-dd form, a space, then the
    // typed time; without it the time alone, which repeats daily.
    if (m_dated->isChecked())
        point = m_date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + point;
    // A time that does not exist would never start a run; the user hears so now rather than never.
    if (!schedule::ParsePoint(FromQString(point))) {
        ShowMessage(this,
            QStringLiteral("时间格式不正确：") + m_time->text()
                + QStringLiteral("\r\n\r\n请输入“时:分:秒”，例如 08:05:00。"));
        return {};
    }
    return point;
}

void ScheduleWindow::ShowLine(int row)
{
    const QString text = m_list->item(row)->text();
    const auto point = schedule::ParsePoint(FromQString(text));
    // Text that does not parse, or has no date, goes into the time box as it stands and the date
    // box is switched off.
    if (!point || !point->dated) {
        m_time->setText(text);
        m_dated->setChecked(false);
        m_date->setEnabled(false);
        return;
    }
    m_time->setText(ToQString(schedule::TimeText(point->when)));
    m_date->setDate(QDate(point->when.year, point->when.month, point->when.day));
    m_dated->setChecked(true);
    m_date->setEnabled(true);
}

void ScheduleWindow::ReadCurrentTime()
{
    const schedule::LocalTime now = schedule::ToLocalTime(schedule::ScheduleNow());
    m_time->setText(ToQString(schedule::TimeText(now)));
    m_date->setDate(QDate(now.year, now.month, now.day));
}

void ScheduleWindow::SetStartAtLogin(bool on)
{
    // The entry opens the window on the run directory this window works in, wherever that came from.
    const bool done = platform::SetStartAtLogin(on, ThisExecutable(), platform::RunDirectory());
    if (done)
        return;
    // The box is put back to what the system really has, with its signals blocked so the reset is
    // not taken as another request. A failed removal that left no entry behind says nothing and
    // leaves the box off.
    const QSignalBlocker quiet(m_startAtLogin);
    if (on) {
        ShowMessage(this, QStringLiteral("设置开机启动失败，请检查是否被拦截！"));
        m_startAtLogin->setChecked(false);
    } else if (platform::StartsAtLogin()) {
        ShowMessage(this, QStringLiteral("取消开机启动失败，请检查是否被拦截！"));
        m_startAtLogin->setChecked(true);
    }
}

void ScheduleWindow::SaveSchedule()
{
    // A window opened read-only writes nothing into the run directory.
    if (m_main.ReadOnly())
        return;
    // The points go to their file and the two boxes and the dated box to the store's section, the
    // same places the constructor reads them from.
    schedule::SaveTimePoints(schedule::TimePointFilePath(), Points());
    config::ConfigStore& store = m_main.Store();
    store.SelectSection(Section());
    store.WriteBool(KC_TEXT("自动开启计划任务"), m_startTask->isChecked());
    store.WriteBool(KC_TEXT("开机自动启动本软件"), m_startAtLogin->isChecked());
    SaveControlState(m_dated, store);
}

void ScheduleWindow::PressStart()
{
    // A press while the task runs only changes the caption; the next Tick sees a caption other
    // than "停止任务" and stops the timer.
    if (m_start->text() != TaskIdleCaption()) {
        m_start->setText(QStringLiteral("停止中.."));
        return;
    }
    // Saved before the timer starts, so the file holds the points the task checks.
    SaveSchedule();
    m_start->setText(TaskRunningCaption());
    m_status->setText(QStringLiteral("任务运行中"));
    m_timer.start();
}

void ScheduleWindow::Tick()
{
    if (m_start->text() != TaskRunningCaption()) {
        m_start->setText(TaskIdleCaption());
        m_status->setText(QStringLiteral("任务已停止"));
        m_timer.stop();
    }
    const std::time_t now = schedule::ScheduleNow();
    // The time box shows the current time each second while the task runs.
    m_time->setText(ToQString(schedule::TimeText(schedule::ToLocalTime(now))));
    const std::vector<schedule::TimePoint> points = Points();
    // The matcher returns the indices of the points due at now; the first one names the run in the
    // status line.
    const std::vector<size_t> due = m_matcher.Due(points, now);
    QApplication::processEvents();
    // A point that comes while a run is going is passed over, not kept for later.
    if (due.empty() || m_main.IsRunActive())
        return;
    m_status->setText(QStringLiteral("到点更新\n") + ToQString(points[due.front()].text));
    QApplication::beep();
    // With calledByTimer true the main window shows no message boxes when it cannot start; it only
    // writes the reason to the run log.
    m_main.ToggleRun(true);
}

QString ScheduleWindow::HelpText()
{
    return QStringLiteral(
        "计划任务提供了可以24小时挂机自动执行定时发布的功能。\r\n\r\n"
        "计划任务：添加时间点并打勾，点击“开始任务”按钮，当按钮显示为“停止任务”时，说明计划任务已经在运行。"
        "这样当系统时间到了这个时间点，程序就会自动点击主界面“开始站群更新”按钮。\r\n\r\n"
        "在计划任务开启之前，请先在主界面设置好所有参数，然后当计划任务被执行时才能顺利实现指定时间段的定时更新。"
        "\r\n\r\n"
        "最后，你可以随时停止计划任务，只需点击“停止任务”按钮即可。\r\n\r\n"
        "日期：设定了日期将只在指定日期的指定钟点发布，否则是每天的指定钟点发布。\r\n\r\n"
        "文章读取模式：默认是鼠标左键读取，可以确保读取所有文章不遗漏，但速度相对较慢；鼠标右键读取速度极快但遇到文"
        "件名超长时可能导致读取文章数不完整。");
}

void ScheduleWindow::closeEvent(QCloseEvent* event)
{
    // Every close saves, even one that only hides the window, so what the user set survives a
    // later exit.
    SaveSchedule();
    if (WindowFingerprint(this, {}) != m_keptFingerprint)
        m_main.SettingsDirty() = true;
    // While the timer runs the window is only hidden; it stays alive, so ScheduleWindowOf returns
    // the same window and its task.
    if (m_timer.isActive()) {
        // The task keeps running with its window hidden.
        hide();
        event->ignore();
        return;
    }
    setAttribute(Qt::WA_DeleteOnClose, true);
    QWidget::closeEvent(event);
}

// With create false, returns null when no window is open; a new window is placed beside the main
// window once, when it is built.
ScheduleWindow* ScheduleWindowOf(MainWindow& main, bool create)
{
    QPointer<ScheduleWindow>& window = Windows()[&main];
    if (!window && create) {
        window = new ScheduleWindow(main);
        main.PlaceBesideThis(window);
    }
    return window;
}

} // namespace kc::gui
