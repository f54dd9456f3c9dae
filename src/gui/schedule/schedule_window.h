// The scheduled-task window: time points at which a run starts by itself, the one-second task timer,
// start at login, and the task started with the program.
#pragma once

#include "schedule/schedule_matcher.h"
#include "schedule/time_point_file.h"

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QLabel;
class QPushButton;

namespace kc::gui {

class CheckListBox;
class MainWindow;

class ScheduleWindow : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleWindow(MainWindow& main);

    // Writes the time point file and the window's settings ("基本配置").
    void SaveSchedule();
    // The start button: starts the task, or asks the running one to stop at the next tick.
    void PressStart();
    bool TaskRunning() const { return m_timer.isActive(); }
    // One tick of the task (the timer's; tests call it with their own clock).
    void Tick();

    static QString HelpText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Build();
    std::vector<schedule::TimePoint> Points() const;
    void ShowPoints(const std::vector<schedule::TimePoint>& points);
    // The point text from the controls; empty, after a message, when the time is no time.
    QString PointFromControls();
    void ShowLine(int row);
    void ReadCurrentTime();
    void SetStartAtLogin(bool on);

    MainWindow& m_main;
    std::string m_keptFingerprint;
    schedule::ScheduleMatcher m_matcher;
    QTimer m_timer;

    QCheckBox* m_dated = nullptr;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QPushButton* m_readNow = nullptr;
    CheckListBox* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_modify = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_status = nullptr; // 标签任务状态: the task's state ("任务运行中", "到点更新" and the point, "任务已停止")
    QCheckBox* m_startAtLogin = nullptr;
    QCheckBox* m_startTask = nullptr;
};

// The scheduled-task window of the main window, created on first use; null when none exists and create
// is false.
ScheduleWindow* ScheduleWindowOf(MainWindow& main, bool create);

} // namespace kc::gui
