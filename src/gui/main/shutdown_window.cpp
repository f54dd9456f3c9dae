// The shutdown countdown: thirty seconds, then the system is asked to power off.
#include "gui/main/shutdown_window.h"

#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "platform/shutdown.h"
#include "run/event_wait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kc::gui {
namespace {

// File-wide timings shared by every countdown window: the one-second interval is read when a
// window is built, the pause when its count reaches zero, so SetTimings affects windows built
// after it and pauses taken after it.
int g_secondMs = 1000;
int g_pauseMs = 500;

QString CountdownText(int seconds)
{
    return QStringLiteral("距离关机还有 ") + QString::number(seconds) + QStringLiteral(" 秒");
}

} // namespace

// The window starts counting as soon as it is built; m_left starts at 30, so the label first reads
// 30 seconds and thirty ticks of g_secondMs end the count.
ShutdownWindow::ShutdownWindow(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("关机窗口"));
    setWindowTitle(QStringLiteral("更新完毕，准备关机.."));
    resize(484, 166);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(10);
    // The window grows when what it says needs more room than its usual size; nothing is cut or crowded.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_label = new QLabel(CountdownText(m_left), this);
    m_label->setObjectName(QStringLiteral("标签1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont large = m_label->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    m_label->setFont(large);
    layout->addWidget(m_label, 1);
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("标签原因"));
    m_reason->setAlignment(Qt::AlignCenter);
    m_reason->setWordWrap(true);
    m_reason->hide();
    layout->addWidget(m_reason);
    auto* buttons = new QHBoxLayout;
    m_stop = new QPushButton(QStringLiteral("停止关机！"), this);
    m_stop->setObjectName(QStringLiteral("按钮停止"));
    m_now = new QPushButton(QStringLiteral("立即关机！"), this);
    m_now->setObjectName(QStringLiteral("按钮立即"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("按钮关闭"));
    m_close->hide();
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_now);
    buttons->addWidget(m_close);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_timer.setObjectName(QStringLiteral("时钟1"));
    m_timer.setParent(this);
    m_timer.setInterval(g_secondMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    // The timer stops before the message, so no tick can reach zero and power off while the
    // message is open.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_timer.stop();
        ShowMessage(this, QStringLiteral("已停止关机倒计时！"));
        close();
    });
    connect(m_now, &QPushButton::clicked, this, [this] { ShutDownNow(); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    m_timer.start();
}

void ShutdownWindow::SetTimings(int secondMs, int pauseMs)
{
    g_secondMs = secondMs;
    g_pauseMs = pauseMs;
}

// Calls after the count has reached zero do nothing, so an extra tick (from a test, or one already
// queued) cannot ask for a second shutdown.
void ShutdownWindow::Tick()
{
    if (m_left <= 0)
        return;
    --m_left;
    m_label->setText(CountdownText(m_left));
    if (m_left > 0)
        return;
    // On the tick that reaches zero (30 → … → 1 → 0), the label shows 0 and events are processed
    // for g_pauseMs before the request, so the user sees the count end.
    m_timer.stop();
    run::WaitWithEvents(g_pauseMs);
    ShutDownNow();
}

void ShutdownWindow::ShutDownNow()
{
    m_timer.stop();
    // Preset to kRefused, so the general refusal text is shown unless ShutDown reports that no
    // power service exists; on success the window is left as it is.
    platform::ShutDownRefusal why = platform::ShutDownRefusal::kRefused;
    if (platform::ShutDown(&why))
        return;
    // The machine stays up: the user must know, instead of trusting a window that waits in silence.
    QFont font = m_label->font();
    // The refusal text is sized from the dialog's own font (1.3 times), smaller than the 1.6 times
    // of the countdown, so the longer sentence fits.
    font.setPointSizeF(QWidget::font().pointSizeF() * 1.3);
    m_label->setFont(font);
    m_label->setText(QStringLiteral("系统拒绝关机，电脑不会自动关闭。"));
    m_reason->setText(why == platform::ShutDownRefusal::kNoPowerService
            ? QStringLiteral("本机没有可以接受关机请求的电源管理服务。请手动关机。")
            : QStringLiteral("系统的电源管理服务拒绝了关机请求，当前用户可能没有关机的权限。请手动关机，"
                             "或请管理员允许本用户关机。"));
    m_reason->show();
    // Nothing is counting down and nothing more can be asked of the system: one button closes the window.
    setWindowTitle(QStringLiteral("更新完毕，系统拒绝关机"));
    m_stop->hide();
    m_now->hide();
    m_close->show();
    m_close->setFocus();
}

void ShowShutdownCountdown(QWidget* owner)
{
    // When the hook takes the window by its title, nothing is shown; otherwise exec blocks until
    // the dialog closes, and the window lives on this stack frame.
    if (hooks::InterceptWindow(QStringLiteral("更新完毕，准备关机..")))
        return;
    ShutdownWindow window(owner);
    window.setWindowModality(Qt::WindowModal);
    window.exec();
}

} // namespace kc::gui
