// The log window: rows from many threads in order, the new list of each run, the locate button and the
// failure button.
#include "gui_test_support.h"

#include "gui/log/log_window.h"
#include "gui/main/main_window.h"
#include "log/run_log.h"
#include "platform/desktop.h"

#include <QPushButton>
#include <QTreeWidget>

#include <thread>

using kc::test::Find;
using kc::test::In;
using kc::test::Q;

class LogWindowTest : public QObject {
    Q_OBJECT

private slots:
    void rowsFromManyThreadsArriveInTheirOrder();
    void eachRunStartsANewListAndNamesItsFile();
    void locateButtonRevealsTheCurrentFileOnly();
    void failureButtonShowsTheLastFailedPage();
};

void LogWindowTest::rowsFromManyThreadsArriveInTheirOrder()
{
    kc::test::GuiHome home;
    kc::gui::LogWindow window(nullptr);
    kc::log::RunLog log;
    // Binds the log to the window's view, so lines logged on any thread end up as rows of its
    // list.
    log.SetView(window.View());
    // Site t is labelled "site" plus its number, which the check below parses back with mid(4):
    // "site3" gives 3.
    log.SetSiteLabels([](int site) { return "site" + std::to_string(site); });
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> writers;
    for (int t = 1; t <= kThreads; ++t) {
        // Four threads each log 0 to 49 under their own site number; rows of different threads may
        // interleave in any way, but each thread's own order must hold.
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.LogLine(std::to_string(i), t);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // A last line for site 0 with empty text, logged after every join, so it must come last and
    // carry the "全局" label.
    log.LogLine({}, 0);
    auto* list = Find<QTreeWidget>(&window, u"列表框");
    // QTRY_COMPARE keeps processing events until all 201 rows (4 × 50 + 1) are in the list, since
    // rows logged off the GUI thread arrive later.
    QTRY_COMPARE(list->topLevelItemCount(), kThreads * kLines + 1);
    // next[site] is the number expected next for each site; index 0 is unused, so there are
    // kThreads + 1 slots.
    std::vector<int> next(kThreads + 1, 0);
    for (int row = 0; row < kThreads * kLines; ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        const int site = item->text(1).mid(4).toInt();
        QCOMPARE(item->text(2).toInt(), next[static_cast<size_t>(site)]++);
    }
    const QTreeWidgetItem* last = list->topLevelItem(kThreads * kLines);
    QCOMPARE(last->text(1), Q(u"全局"));
    QCOMPARE(last->text(2), QString());
    QCOMPARE(list->headerItem()->text(0), Q(u"时间"));
    QCOMPARE(list->headerItem()->text(1), Q(u"站点"));
    QCOMPARE(list->headerItem()->text(2), Q(u"消息"));
}

void LogWindowTest::eachRunStartsANewListAndNamesItsFile()
{
    kc::test::GuiHome home;
    kc::gui::LogWindow window(nullptr);
    kc::log::RunLog log;
    log.SetView(window.View());
    // The window gets the caption and the current file as callbacks, asked again whenever the
    // button needs them.
    window.SetLogSource([&log] { return log.LocateCaption(); }, [&log] { return log.CurrentFile(); });
    auto* locate = Find<QPushButton>(&window, u"按钮定位日志");
    QCOMPARE(locate->text(), Q(u"开始更新之后才有日志"));
    log.OpenRunLog();
    log.LogLine("first run");
    window.FlushRows();
    // Opens a second run with a start time an hour later; the list starts over, so only the second
    // run's row is left.
    log.OpenRunLog(std::chrono::system_clock::now() + std::chrono::hours(1));
    log.LogLine("second run");
    window.FlushRows();
    auto* list = Find<QTreeWidget>(&window, u"列表框");
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(2), Q(u"second run"));
    // The caption names only the file name of the current run log.
    QCOMPARE(locate->text(), Q(u"点击定位日志文件：") + QString::fromStdString(log.CurrentFile().filename().string()));
}

void LogWindowTest::locateButtonRevealsTheCurrentFileOnly()
{
    kc::test::GuiHome home;
    kc::gui::LogWindow window(nullptr);
    kc::log::RunLog log;
    window.SetLogSource([&log] { return log.LocateCaption(); }, [&log] { return log.CurrentFile(); });
    std::vector<kc::platform::CommandLine> launched;
    // Records the command lines instead of starting them.
    kc::platform::SetLauncher([&](const std::vector<kc::platform::CommandLine>& runs) { launched = runs; });
    auto* locate = Find<QPushButton>(&window, u"按钮定位日志");
    // With no run log open, the click launches nothing.
    locate->click();
    QVERIFY(launched.empty());
    log.OpenRunLog();
    locate->click();
    QCOMPARE(launched.size(), size_t(2));
    // Once a run log is open the click gives two command lines, the second opening the log file's
    // folder with xdg-open.
    QCOMPARE(launched[1], (kc::platform::CommandLine{"xdg-open", log.CurrentFile().parent_path().string()}));
    // Puts the launcher back, so later launches run for real again.
    kc::platform::SetLauncher({});
}

void LogWindowTest::failureButtonShowsTheLastFailedPage()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    auto* failure = Find<QPushButton>(window.LogView(), u"按钮查看上次更新失败的原因");
    // With nothing recorded, the button shows one message and no dialog.
    failure->click();
    QCOMPARE(kc::gui::hooks::TakeMessages().front().text, Q(u"没有失败的记录：最近的更新没有失败的文章。"));
    QVERIFY(kc::gui::hooks::TakeDialogs().empty());

    // The page goes into the run directory and the failed site's label into section "失败信息"; the
    // button reads both.
    QVERIFY(kc::test::WriteFileBytes(home.Dir() / kc::text::NativePath(In("更新失败.htm")), In("<p>文章已经存在</p>")));
    home.Store().SelectSection(In("失败信息"));
    home.Store().WriteText(In("更新失败的域名用户"), "shop.com(admin)");
    // Now the page opens as a dialog captioned with the site label, and no message is shown.
    failure->click();
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    QCOMPARE(kc::gui::hooks::TakeDialogs(),
        std::vector<QString>{Q(u"shop.com(admin)更新失败（更多失败站点请到运行目录下的更新失败记录）|")});
}

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
