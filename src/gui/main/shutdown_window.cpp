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

int g_secondMs = 1000;
int g_pauseMs = 500;

QString CountdownText(int seconds)
{
    return QStringLiteral("距离关机还有 ") + QString::number(seconds) + QStringLiteral(" 秒");
}

} // namespace

ShutdownWindow::ShutdownWindow(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("关机窗口"));
    setWindowTitle(QStringLiteral("更新完毕，准备关机.."));
    resize(484, 166);
    auto* layout = new QVBoxLayout(this);
    m_label = new QLabel(CountdownText(m_left), this);
    m_label->setObjectName(QStringLiteral("标签1"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont large = m_label->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    m_label->setFont(large);
    layout->addWidget(m_label, 1);
    auto* buttons = new QHBoxLayout;
    m_stop = new QPushButton(QStringLiteral("停止关机！"), this);
    m_stop->setObjectName(QStringLiteral("按钮停止"));
    m_now = new QPushButton(QStringLiteral("立即关机！"), this);
    m_now->setObjectName(QStringLiteral("按钮立即"));
    buttons->addStretch(1);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_now);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_timer.setObjectName(QStringLiteral("时钟1"));
    m_timer.setParent(this);
    m_timer.setInterval(g_secondMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_timer.stop();
        ShowMessage(this, QStringLiteral("已停止关机倒计时！"));
        close();
    });
    connect(m_now, &QPushButton::clicked, this, [this] { ShutDownNow(); });
    m_timer.start();
}

void ShutdownWindow::SetTimings(int secondMs, int pauseMs)
{
    g_secondMs = secondMs;
    g_pauseMs = pauseMs;
}

void ShutdownWindow::Tick()
{
    if (m_left <= 0)
        return;
    --m_left;
    m_label->setText(CountdownText(m_left));
    if (m_left > 0)
        return;
    m_timer.stop();
    run::WaitWithEvents(g_pauseMs);
    ShutDownNow();
}

void ShutdownWindow::ShutDownNow()
{
    m_timer.stop();
    std::string reason;
    if (platform::ShutDown(&reason))
        return;
    // The machine stays up: the user must know, instead of trusting a window that waits in silence.
    m_label->setText(QStringLiteral("系统拒绝关机，电脑不会自动关闭。\n") + QString::fromStdString(reason));
}

void ShowShutdownCountdown(QWidget* owner)
{
    if (hooks::InterceptWindow(QStringLiteral("更新完毕，准备关机..")))
        return;
    ShutdownWindow window(owner);
    window.setWindowModality(Qt::WindowModal);
    window.exec();
}

} // namespace kc::gui
