// The main window's lifecycle: restore at start, the settings save with its fingerprints, close, tray, the log
// button and the window's side of a run.
#include "gui_test_support.h"

#include "gui/common/check_list_box.h"
#include "gui/common/list_editor_window.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/log/log_window.h"
#include "gui/main/main_window.h"
#include "gui/services/service_settings_window.h"
#include "gui/sites/site_list_editor.h"
#include "gui/tools/pinyin_window.h"
#include "gui/tools/random_text_window.h"
#include "sites/site_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <thread>

using kc::gui::Answer;
using kc::test::Find;
using kc::test::In;
using kc::test::MessageTexts;
using kc::test::Q;

namespace {

// Every seeded site has user "u", so its list label reads like "s0.com(u)"; the list goes into the
// store before any window is built.
void SeedSites(kc::config::ConfigStore& store, int count, int selected)
{
    kc::sites::SiteList seed;
    for (int i = 0; i < count; ++i) {
        kc::sites::SiteConfig site;
        site.domain = "s" + std::to_string(i) + ".com";
        site.user = "u";
        site.password = "p";
        site.enabled = true;
        seed.Append(site);
    }
    seed.selectedLine = selected;
    kc::sites::SaveSites(store, seed);
}

std::string Main()
{
    // The section that holds the window's own keys.
    return In("基本配置");
}

// The settings file as it is on disk, read into a store of its own.
std::string OnDisk(const kc::test::GuiHome& home, const std::string& section, const std::string& key)
{
    kc::config::ConfigStore disk;
    disk.Open(home.SettingsPath(), kc::config::OpenMode::InMemory);
    return disk.GetValue(section, key, "<none>");
}

QStringList RunLockedNames()
{
    // The controls a run disables and its end enables again.
    return {Q(u"单选框先后独立"), Q(u"单选框同步循环"), Q(u"按钮导入"), Q(u"按钮导出"), Q(u"按钮上移"), Q(u"按钮下移"),
        Q(u"按钮启用"), Q(u"按钮不启"), Q(u"按钮反启"), Q(u"按钮添加"), Q(u"按钮删除"), Q(u"按钮清空"),
        Q(u"按钮读取分类列表")};
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithItsCaptionSizeAndSavedState();
    void resizingKeepsTheTopStripAsWideAsTheWindow();
    void nothingChangedWritesNothing();
    void savesTheWindowsOwnKeysAndNotThoseOfTheSite();
    void listChangesAloneAreSavedAndLeftoverSectionsGo();
    void optionsSnapshotFollowsTheControls();
    void closeWhileIdleAsksNothingAndSaves();
    void closeDuringARunAsksFirst_data();
    void closeDuringARunAsksFirst();
    void trayClicksToggleAndTheMenuAsksBeforeExit();
    void logButtonAndCloseBoxShowAndHideTheLog();
    void runStartAndEndChangeTheControls();
    void runEndedByTheTimerHidesTheLogInsteadOfTheMessage();
    void autoSaveWritesChangesWithoutAsking();
    void autoSaveNeverCommitsWhatIsBeingTyped();
    void closeSavesTheOpenToolWindows();
    void closeAsksTheListEditorsQuestionFirst();
    void serviceOptionOfTheRunComesFromItsSection();
};

void MainWindowTest::opensWithItsCaptionSizeAndSavedState()
{
    kc::test::GuiHome home;
    SeedSites(home.Store(), 3, 1);
    home.Store().SelectSection(Main());
    // Written before the window is built, so the window restores them in its constructor.
    home.Store().WriteBool(In("选择框完成关机"), true);
    home.Store().WriteText(In("编辑框同时站点数"), "7");
    home.Store().WriteBool(In("单选框同步循环"), true);
    home.Store().WriteBool(In("单选框先后独立"), false);
    // Keys of the site's controls in the window's section are not the window's: they stay unread.
    home.Store().WriteText(In("编辑框域名"), "stray.com");
    kc::gui::MainWindow window(home.Store());
    window.show();
    QCOMPARE(window.windowTitle(), Q(u"Kestrune Courier v1.0.1.0"));
    QCOMPARE(window.size(), QSize(989, 694));
    QVERIFY(Find<QCheckBox>(&window, u"选择框完成关机")->isChecked());
    QVERIFY(Find<QRadioButton>(&window, u"单选框同步循环")->isChecked());
    QCOMPARE(Find<kc::gui::CheckListBox>(&window, u"选择列表框")->currentRow(), 1);
    QCOMPARE(Find<QLineEdit>(&window, u"编辑框域名")->text(), Q(u"s1.com"));
    // Options carries the count as typed text; with 同步循环 restored as checked, independent is
    // false.
    QCOMPARE(window.Host().Options().concurrentSites, std::string("7"));
    QVERIFY(!window.Host().Options().independent);
    QVERIFY(!window.LogView()->isVisible());
    QCOMPARE(Find<QPushButton>(&window, u"按钮开始更新")->text(), Q(u"开始站群更新"));
    QVERIFY(!Find<QPushButton>(&window, u"按钮停止更新")->isVisible());
}

void MainWindowTest::resizingKeepsTheTopStripAsWideAsTheWindow()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    window.show();
    window.resize(1200, 760);
    // Lets the resize be handled before the sizes are read.
    QCoreApplication::processEvents();
    QCOMPARE(Find<QFrame>(&window, u"图片框1")->width(), window.width());
    QCOMPARE(Find<QLabel>(&window, u"标签13")->width(), window.width());
    QCOMPARE(Find<QLabel>(&window, u"标签13")->height(), 2);
}

void MainWindowTest::nothingChangedWritesNothing()
{
    kc::test::GuiHome home;
    {
        kc::gui::MainWindow window(home.Store());
        window.SaveSettingsIfChanged(false);
        // A window built on an empty store and saved at once writes no file at all.
        QVERIFY(!home.SettingsFileExists());
    }
    SeedSites(home.Store(), 2, 0);
    // Saves the seed, so the window starts from a state already on disk.
    QVERIFY(home.Store().Save());
    kc::gui::MainWindow window(home.Store());
    // Selecting another site without editing is no change either.
    Find<kc::gui::CheckListBox>(&window, u"选择列表框")->setCurrentRow(1);
    // If the save below wrote anything, the file would no longer read "sentinel".
    QVERIFY(kc::test::WriteFileBytes(home.Dir() / "Kestrune Courier.ini", "sentinel"));
    window.SaveSettingsIfChanged(true);
    QCOMPARE(kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini"), std::string("sentinel"));
}

void MainWindowTest::savesTheWindowsOwnKeysAndNotThoseOfTheSite()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(true);
    window.SaveSettingsIfChanged(false);
    // The save writes the window's keys with their values: a checked box as "真" and the count's
    // default "5"; site-panel keys and button tags are not written to this section.
    QCOMPARE(OnDisk(home, Main(), In("选择框完成关机")), In("真"));
    QCOMPARE(OnDisk(home, Main(), In("单选框先后独立")), In("真"));
    QCOMPARE(OnDisk(home, Main(), In("编辑框同时站点数")), std::string("5"));
    QCOMPARE(OnDisk(home, Main(), In("编辑框域名")), std::string("<none>"));
    QCOMPARE(OnDisk(home, Main(), In("按钮输入关键词组.标记")), std::string("<none>"));
    // Toggling back and forth is a change only while it differs from what was saved.
    QVERIFY(kc::test::WriteFileBytes(home.Dir() / "Kestrune Courier.ini", "sentinel"));
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(false);
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(true);
    // The box ends where it was saved, so nothing differs from the saved state and the sentinel
    // stays.
    window.SaveSettingsIfChanged(false);
    QCOMPARE(kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini"), std::string("sentinel"));
}

void MainWindowTest::listChangesAloneAreSavedAndLeftoverSectionsGo()
{
    kc::test::GuiHome home;
    SeedSites(home.Store(), 5, 4);
    kc::gui::MainWindow window(home.Store());
    auto* remove = Find<QPushButton>(&window, u"按钮删除");
    remove->click();
    remove->click();
    // Deleting sites leaves SettingsDirty false, yet the save below still writes the list.
    QVERIFY(!window.SettingsDirty());
    window.SaveSettingsIfChanged(false);
    QCOMPARE(OnDisk(home, In("站点配置"), In("站点数")), std::string("3"));
    QCOMPARE(OnDisk(home, In("站点配置"), In("现行项")), std::string("2"));
    // Site sections count from 1: section 3 holds the third site, s2.com, and sections 4 and 5 are
    // removed.
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(3), In("域名")), std::string("s2.com"));
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(4), In("域名")), std::string("<none>"));
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(5), In("域名")), std::string("<none>"));
}

void MainWindowTest::optionsSnapshotFollowsTheControls()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    Find<QLineEdit>(&window, u"编辑框循环间隔")->setText(Q(u"2.5"));
    Find<QCheckBox>(&window, u"选择框全局更新数量")->setChecked(true);
    Find<QLineEdit>(&window, u"编辑框全局更新数量")->setText(Q(u"4"));
    Find<QCheckBox>(&window, u"选择框按读入顺序发布")->setChecked(true);
    Find<QRadioButton>(&window, u"单选框同步循环")->setChecked(true);
    kc::run::RunOptions seen;
    // Options is read on another thread here and still gives the values the controls hold, as
    // their text: "2.5" and "4".
    std::thread worker([&] { seen = window.Host().Options(); });
    worker.join();
    QCOMPARE(seen.roundInterval, std::string("2.5"));
    QVERIFY(seen.globalQuotaEnabled);
    QCOMPARE(seen.globalQuota, std::string("4"));
    QVERIFY(seen.publishInReadOrder);
    QVERIFY(!seen.independent);
}

void MainWindowTest::closeWhileIdleAsksNothingAndSaves()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    // -1 means the process ender was never called.
    int ended = -1;
    // Ending the process is replaced by recording the status.
    window.SetProcessEnder([&](int status) { ended = status; });
    window.show();
    Find<QCheckBox>(&window, u"选择框失败时重复尝试")->setChecked(true);
    window.close();
    QCOMPARE(ended, 0);
    QVERIFY(MessageTexts().empty());
    QCOMPARE(OnDisk(home, Main(), In("选择框失败时重复尝试")), In("真"));
    // After a close the window no longer has a log view.
    QVERIFY(window.LogView() == nullptr);
}

void MainWindowTest::closeDuringARunAsksFirst_data()
{
    QTest::addColumn<bool>("goOn");
    // Each row closes once during a run and answers the question with goOn.
    QTest::newRow("No keeps the window and the run") << false;
    QTest::newRow("Yes saves and ends") << true;
}

void MainWindowTest::closeDuringARunAsksFirst()
{
    QFETCH(bool, goOn);
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    int ended = -1;
    window.SetProcessEnder([&](int status) { ended = status; });
    window.show();
    window.OnRunStarted();
    kc::gui::hooks::PushAnswer(goOn ? Answer::Yes : Answer::No);
    window.close();
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].text, Q(u"当前正在更新中，请问是否还继续退出？"));
    // The question during a run has Yes and No buttons only.
    QVERIFY(asked[0].buttons == kc::gui::Buttons::YesNo);
    QCOMPARE(window.isVisible(), !goOn);
    QCOMPARE(ended, goOn ? 0 : -1);
    // The run stays active either way: closing does not stop it here.
    QVERIFY(window.IsRunActive());
}

void MainWindowTest::trayClicksToggleAndTheMenuAsksBeforeExit()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    int ended = -1;
    window.SetProcessEnder([&](int status) { ended = status; });
    window.show();
    // Each tray event 1 toggles the window between hidden and shown; from minimized, two of them
    // bring it back shown and not minimized.
    window.OnTrayEvent(1);
    QVERIFY(!window.isVisible());
    window.OnTrayEvent(1);
    QVERIFY(window.isVisible());
    window.showMinimized();
    window.OnTrayEvent(1);
    window.OnTrayEvent(1);
    QVERIFY(window.isVisible() && !window.isMinimized());
    // Event 2 leaves the window shown.
    window.OnTrayEvent(2);
    QVERIFY(window.isVisible());

    kc::gui::hooks::PushAnswer(Answer::Cancel);
    // Event 3 asks the exit question; Cancel keeps the program, and Ok at 896 ends it with status
    // 0.
    window.OnTrayEvent(3);
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"确定要退出本软件《Kestrune Courier》吗？")});
    QCOMPARE(ended, -1);
    kc::gui::hooks::PushAnswer(Answer::Ok);
    window.OnTrayEvent(3);
    QCOMPARE(ended, 0);
}

void MainWindowTest::logButtonAndCloseBoxShowAndHideTheLog()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    window.show();
    auto* button = Find<QPushButton>(&window, u"按钮查看日志");
    QCOMPARE(button->text(), Q(u"查看日志"));
    // Each click toggles the log window and the button's caption between "查看日志" and "关闭日志".
    button->click();
    QCOMPARE(button->text(), Q(u"关闭日志"));
    QVERIFY(window.LogView()->isVisible());
    QCOMPARE(window.LogView()->windowTitle(), Q(u"日志"));
    QCOMPARE(window.LogView()->size(), QSize(646, 436));
    button->click();
    QVERIFY(!window.LogView()->isVisible());
    button->click();
    // Closing the log window by its own close box also sets the button's caption back.
    window.LogView()->close();
    QVERIFY(!window.LogView()->isVisible());
    QCOMPARE(button->text(), Q(u"查看日志"));
}

void MainWindowTest::runStartAndEndChangeTheControls()
{
    kc::test::GuiHome home;
    SeedSites(home.Store(), 2, 0);
    kc::gui::MainWindow window(home.Store());
    window.show();
    auto* list = Find<kc::gui::CheckListBox>(&window, u"选择列表框");
    // A started run turns the start button into a stop caption, shows the stop button and the log,
    // and disables every run-locked control.
    window.OnRunStarted();
    QVERIFY(window.IsRunActive());
    QCOMPARE(Find<QPushButton>(&window, u"按钮开始更新")->text(), Q(u"停止站群更新"));
    QVERIFY(Find<QPushButton>(&window, u"按钮停止更新")->isVisible());
    for (const QString& name : RunLockedNames())
        QVERIFY2(!window.findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
    QVERIFY(window.LogView()->isVisible());
    QCOMPARE(Find<QPushButton>(&window, u"按钮查看日志")->text(), Q(u"关闭日志"));
    window.Host().SetSiteLineEnabled(2, false);
    QVERIFY(list->IsGreyed(1));
    // Stopping only changes the caption; the run stays active until OnRunEnded.
    window.OnRunStopping();
    QCOMPARE(Find<QPushButton>(&window, u"按钮开始更新")->text(), Q(u"正在停止中.."));
    QVERIFY(window.IsRunActive());

    kc::run::RunSummary summary;
    summary.publishedTotal = 3;
    summary.duration = In("1.25 分");
    // A normal end (false) shows the total and the duration in one message, hides the stop button,
    // ungreys the row and enables the locked controls again.
    window.OnRunEnded(summary, false);
    QVERIFY(!window.IsRunActive());
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"更新完成！总更新了 3 篇文章，更新耗费 1.25 分")});
    QVERIFY(!Find<QPushButton>(&window, u"按钮停止更新")->isVisible());
    QVERIFY(!list->IsGreyed(1));
    for (const QString& name : RunLockedNames())
        QVERIFY2(window.findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
}

void MainWindowTest::runEndedByTheTimerHidesTheLogInsteadOfTheMessage()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    window.show();
    window.OnRunStarted();
    kc::run::RunSummary summary;
    summary.publishedTotal = 1;
    summary.duration = In("500 毫秒");
    // An end by the timer (true) shows no message and hides the log instead.
    window.OnRunEnded(summary, true);
    QVERIFY(MessageTexts().empty());
    QVERIFY(!window.LogView()->isVisible());
    QCOMPARE(Find<QPushButton>(&window, u"按钮查看日志")->text(), Q(u"查看日志"));
}

void MainWindowTest::autoSaveWritesChangesWithoutAsking()
{
    kc::test::GuiHome home;
    SeedSites(home.Store(), 2, 0);
    kc::gui::MainWindow window(home.Store());
    // Nothing changed, so an auto save writes no file.
    window.AutoSave();
    QVERIFY(!home.SettingsFileExists());

    // A panel that fails the checks stays as it is, without a message; the rest is saved.
    Find<QLineEdit>(&window, u"编辑框域名")->clear();
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(true);
    window.AutoSave();
    QVERIFY(MessageTexts().empty());
    QCOMPARE(OnDisk(home, Main(), In("选择框完成关机")), In("真"));
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(1), In("域名")), std::string("s0.com"));

    // Once the panel passes again, its edit is committed and saved too.
    Find<QLineEdit>(&window, u"编辑框域名")->setText(Q(u"s0.com"));
    Find<QLineEdit>(&window, u"编辑框更新数量")->setText(Q(u"9"));
    window.AutoSave();
    // With the domain back, the panel passes, and the quota edit is committed and written.
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(1), In("更新数量")), std::string("9"));

    // Another domain is no state of this site: it waits for the user's own commit (here the save of a close or
    // of a run's start).
    Find<QLineEdit>(&window, u"编辑框域名")->setText(Q(u"fixed.com"));
    // A new domain is not committed by an auto save; the explicit save does commit it.
    window.AutoSave();
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(1), In("域名")), std::string("s0.com"));
    window.SaveSettingsIfChanged(false);
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(1), In("域名")), std::string("fixed.com"));

    // Never during a run.
    window.OnRunStarted();
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(false);
    // During a run an auto save writes nothing, so the file keeps "真".
    window.AutoSave();
    QCOMPARE(OnDisk(home, Main(), In("选择框完成关机")), In("真"));
}

// The minute of the periodic save passes: its timer fires as it would.
void AutoSaveTick(kc::gui::MainWindow& window)
{
    // Invokes the timer's timeout signal by name, so its connected slots run as on a real tick
    // without waiting the minute.
    QVERIFY(QMetaObject::invokeMethod(&window.AutoSaveTimer(), "timeout"));
}

void ShowActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    // Waits until the window is really active, since the focus checks below need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Types into a field as the user does: the field takes the focus, its text is replaced key by key.
void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Selects all first, so the key clicks replace the field's text.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

void MainWindowTest::autoSaveNeverCommitsWhatIsBeingTyped()
{
    kc::test::GuiHome home;
    SeedSites(home.Store(), 2, 0);
    kc::gui::MainWindow window(home.Store());
    ShowActive(window);
    auto* domain = Find<QLineEdit>(&window, u"编辑框域名");
    auto* quota = Find<QLineEdit>(&window, u"编辑框更新数量");
    auto* filter = Find<QLineEdit>(&window, u"编辑框文件过滤");
    // A reference to the window's list, read again after each tick.
    const kc::sites::SiteList& sites = window.Sites();

    // A domain typed for the next "添加": the selected site keeps its own, in the list and in the file, while
    // an option of the window that changed meanwhile is saved.
    Find<QCheckBox>(&window, u"选择框完成关机")->setChecked(true);
    TypeInto(domain, Q(u"new.com"));
    // The focused domain field is not committed by the tick: site 0 keeps s0.com in memory, on
    // disk and in its list label, while the checked window option is saved.
    AutoSaveTick(window);
    QCOMPARE(OnDisk(home, Main(), In("选择框完成关机")), In("真"));
    QCOMPARE(sites.sites[0].domain, std::string("s0.com"));
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(1), In("域名")), std::string("s0.com"));
    QCOMPARE(Find<kc::gui::CheckListBox>(&window, u"选择列表框")->item(0)->text(), Q(u"s0.com(u)"));
    // Add takes the typed domain: the list grows to three with new.com last, and site 0 is
    // unchanged.
    Find<QPushButton>(&window, u"按钮添加")->click();
    QVERIFY(MessageTexts().empty()); // no question about a duplicate
    QCOMPARE(sites.Count(), size_t(3));
    QCOMPARE(sites.sites[2].domain, std::string("new.com"));
    QCOMPARE(sites.sites[0].domain, std::string("s0.com"));

    // A number half typed waits until the user leaves its field.
    Find<kc::gui::CheckListBox>(&window, u"选择列表框")->setCurrentRow(1);
    TypeInto(quota, Q(u"2"));
    // "2" is still being typed in the focused field, so the tick leaves the quota at 0.
    AutoSaveTick(window);
    QCOMPARE(sites.sites[1].articleQuota, 0);
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(2), In("更新数量")), std::string("0"));
    // The field now reads "25"; moving the focus to the filter field leaves it, and the next tick
    // commits 25.
    QTest::keyClicks(quota, Q(u"5"));
    filter->setFocus();
    AutoSaveTick(window);
    QCOMPARE(sites.sites[1].articleQuota, 25);
    QCOMPARE(OnDisk(home, kc::sites::SiteSection(2), In("更新数量")), std::string("25"));
    // The user turning to another program leaves a field as it was: still being typed in.
    TypeInto(quota, Q(u"3"));
    // With no window active the quota field keeps its focus, so the tick leaves the typed "3"
    // uncommitted and the quota at 25.
    QApplication::setActiveWindow(nullptr);
    AutoSaveTick(window);
    QCOMPARE(sites.sites[1].articleQuota, 25);
    QVERIFY(MessageTexts().empty());
}

void MainWindowTest::closeSavesTheOpenToolWindows()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    int ended = -1;
    window.SetProcessEnder([&](int status) { ended = status; });
    window.show();
    // The batch tool with its two windows, and the service settings, each holding an edit.
    emit Find<QLabel>(&window, u"超级链接框批处理")->linkActivated(Q(u"#"));
    // Found by type, as children of the main window.
    auto* batch = window.findChild<kc::gui::BatchToolWindow*>();
    QVERIFY(batch);
    Find<QLineEdit>(batch, u"编辑框终止ID")->setText(Q(u"900"));
    Find<QPushButton>(batch, u"按钮汉字拼音转换器")->click();
    Find<QPushButton>(batch, u"按钮随机文本生成器")->click();
    auto* pinyin = window.findChild<kc::gui::PinyinWindow*>();
    auto* random = window.findChild<kc::gui::RandomTextWindow*>();
    QVERIFY(pinyin && random);
    Find<QRadioButton>(pinyin, u"单选框全部大写")->setChecked(true);
    Find<QLineEdit>(random, u"编辑框字数2")->setText(Q(u"8"));
    emit Find<QLabel>(&window, u"超级链接框接口")->linkActivated(Q(u"#"));
    auto* services = window.findChild<kc::gui::ServiceSettingsWindow*>();
    QVERIFY(services);
    Find<QLineEdit>(services, u"编辑框百度分词APPID")->setText(Q(u"app-7"));

    // Closing saves each open tool window into its own section: the batch tool, the pinyin
    // converter, the random text generator and the service settings.
    window.close();
    QCOMPARE(ended, 0);
    QVERIFY(MessageTexts().empty());
    QCOMPARE(OnDisk(home, In("批处理工具"), In("编辑框终止ID")), std::string("900"));
    QCOMPARE(OnDisk(home, In("汉字拼音转换器"), In("单选框全部大写")), In("真"));
    QCOMPARE(OnDisk(home, In("随机文本生成器"), In("字数2")), std::string("8"));
    QCOMPARE(OnDisk(home, In("外调接口"), In("编辑框百度分词APPID")), std::string("app-7"));
}

void MainWindowTest::closeAsksTheListEditorsQuestionFirst()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    int ended = -1;
    window.SetProcessEnder([&](int status) { ended = status; });
    window.show();
    kc::gui::EditorRequest request;
    request.text = Q(u"a");
    // The editor has the main window as parent, so the main window's close first asks the editor's
    // discard question.
    kc::gui::ListEditorWindow editor(request, &window);
    editor.show();
    Find<QPlainTextEdit>(&editor, u"编辑框正文")->setPlainText(Q(u"a\nb"));

    // "否": the typed lines stay, and so does the program.
    kc::gui::hooks::PushAnswer(Answer::No);
    // No refuses the whole close: the editor and the window stay and the process is not ended.
    QVERIFY(!window.close());
    QCOMPARE(ended, -1);
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"内容已被改动，是否要放弃？")});
    QVERIFY(editor.isVisible());
    QVERIFY(window.isVisible());

    kc::gui::hooks::PushAnswer(Answer::Yes);
    // Yes lets the close go on: the editor closes and the process ends with status 0.
    QVERIFY(window.close());
    QCOMPARE(ended, 0);
    QVERIFY(!editor.isVisible());
}

void MainWindowTest::serviceOptionOfTheRunComesFromItsSection()
{
    kc::test::GuiHome home;
    home.Store().SelectSection(In("外调接口"));
    home.Store().WriteBool(In("选择框失败跳过更新"), true);
    kc::gui::MainWindow window(home.Store());
    // The option is read from section "外调接口", not from the window's own section.
    QVERIFY(window.Host().Options().skipOnRewriteFailure);
}

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
