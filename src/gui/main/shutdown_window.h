// The countdown to the shutdown after a run, when "更新完成关机" is checked.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace kc::gui {

class ShutdownWindow : public QDialog {
    Q_OBJECT
public:
    explicit ShutdownWindow(QWidget* owner);

    int SecondsLeft() const { return m_left; }
    // The countdown's tick (the timer's; tests call it themselves).
    void Tick();
    // Milliseconds of one countdown second and of the pause before the shutdown (tests shorten them).
    static void SetTimings(int secondMs, int pauseMs);

private:
    void ShutDownNow();

    int m_left = 30;
    QTimer m_timer;
    QLabel* m_label = nullptr;
    QLabel* m_reason = nullptr; // why the system did not power off; hidden until it refuses
    QPushButton* m_stop = nullptr;
    QPushButton* m_now = nullptr;
    QPushButton* m_close = nullptr; // "关闭": the only button once the system refused
};

// Opens the countdown modally over owner and returns when it is gone (or, in tests, records it).
void ShowShutdownCountdown(QWidget* owner);

} // namespace kc::gui
