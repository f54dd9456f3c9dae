// Where the batch tool, the service settings and the captcha switch windows open on a 1600×1000 screen (and the
// pinyin converter beside the batch tool): beside the main window
// where there is room, always whole on the screen and off the start and log buttons, and kept above the main
// window as the tool windows it owns.
#include "gui_test_support.h"

#include "gui/ecshop/batch_tool_window.h"
#include "gui/main/main_window.h"
#include "gui/services/service_settings_window.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using kc::test::Find;
using kc::test::Q;

class ToolWindowPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void toolWindowsOpenBesideTheMainWindowWholeOnTheScreen();
};

void ToolWindowPlacementTest::toolWindowsOpenBesideTheMainWindowWholeOnTheScreen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available.size(), QSize(1600, 1000));
    struct Case {
        const char* where;
        QPoint main; // the main window's frame position
        bool batchBeside; // the batch tool fits whole beside it
    };
    const Case cases[] = {
        {"top left", QPoint(0, 0), true},
        {"right", QPoint(600, 0), true},
        {"middle, low", QPoint(300, 300), false},
    };
    for (const Case& c : cases) {
        kc::test::GuiHome home;
        kc::gui::MainWindow window(home.Store());
        window.move(c.main);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRect buttons;
        for (const char16_t* name : {u"按钮开始更新", u"按钮查看日志"}) {
            auto* button = Find<QPushButton>(&window, name);
            buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
        emit Find<QLabel>(&window, u"超级链接框批处理")->linkActivated(Q(u"#"));
        emit Find<QLabel>(&window, u"超级链接框接口")->linkActivated(Q(u"#"));
        emit Find<QLabel>(&window, u"超级链接框验证码")->linkActivated(Q(u"#"));
        for (const char16_t* name : {u"批处理工具窗口", u"外调接口窗口", u"关闭验证码窗口"}) {
            auto* tool = window.findChild<QWidget*>(QString::fromUtf16(name));
            QVERIFY2(tool && tool->isVisible(), c.where);
            QVERIFY(QTest::qWaitForWindowExposed(tool));
            const QRect frame = tool->frameGeometry();
            QVERIFY2(available.contains(frame), c.where);
            QVERIFY2(!frame.intersects(buttons), c.where);
            // Its contents fit in it: nothing is cut off at the screen's edge.
            QVERIFY2(tool->width() >= tool->minimumSizeHint().width(), c.where);
            QVERIFY2(tool->height() >= tool->minimumSizeHint().height(), c.where);
            if (c.batchBeside && tool->objectName() == Q(u"批处理工具窗口"))
                QVERIFY2(!frame.intersects(window.frameGeometry()), c.where);
            // Owned: a tool window of the main window, which the desktop keeps above it.
            QCOMPARE(tool->windowHandle()->type(), Qt::Tool);
            QCOMPARE(tool->windowHandle()->transientParent(), window.windowHandle());
        }
        // The batch tool's own tool windows open beside it, off its buttons.
        auto* batch = window.findChild<QWidget*>(Q(u"批处理工具窗口"));
        Find<QPushButton>(batch, u"按钮汉字拼音转换器")->click();
        auto* pinyin = batch->findChild<QWidget*>(Q(u"汉字拼音转换器窗口"));
        QVERIFY(pinyin && QTest::qWaitForWindowExposed(pinyin));
        QVERIFY2(available.contains(pinyin->frameGeometry()), c.where);
        auto* pinyinButton = Find<QPushButton>(batch, u"按钮汉字拼音转换器");
        QVERIFY2(
            !pinyin->frameGeometry().intersects(QRect(pinyinButton->mapToGlobal(QPoint(0, 0)), pinyinButton->size())),
            c.where);
        pinyin->close();
        for (const char16_t* name : {u"批处理工具窗口", u"外调接口窗口", u"关闭验证码窗口"})
            window.findChild<QWidget*>(QString::fromUtf16(name))->close();
        window.SetProcessEnder([](int) {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int main(int argc, char** argv)
{
    // A screen of 1600×1000, as many office monitors and laptops have: the offscreen platform's screens
    // come from a configuration file.
    const std::filesystem::path config
        = std::filesystem::temp_directory_path() / ("kc-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "kc", "x": 0, "y": 0, "width": 1600, "height": 1000}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray(config.c_str()));
    int status = 0;
    {
        QApplication app(argc, argv);
        ToolWindowPlacementTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    std::filesystem::remove(config);
    return status;
}

#include "tool_window_placement_test.moc"
