// An update run started and stopped from the window's start button, against a sandbox shop on loopback.
#include "gui_test_support.h"
#include "log_messages.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/common/check_list_box.h"
#include "gui/log/log_window.h"
#include "gui/main/main_window.h"
#include "gui/sites/site_list_editor.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "platform/run_lock.h"
#include "sites/site_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using kc::test::Find;
using kc::test::In;
using kc::test::LogMessages;
using kc::test::Q;

namespace {

// A settings file of count sites on the shop, each publishing two articles of its own folder.
void SeedSites(kc::test::GuiHome& home, const kc::ecshop::SandboxShop& shop, int count)
{
    // The list is built up in memory and saved once at the end, so the window made afterwards
    // reads every seeded site in one load.
    kc::sites::SiteList seed;
    // Stays 0 if the shop has no ordinary category. The break keeps the first ordinary category
    // met, so every site is given that same one id.
    int category = 0;
    for (const kc::ecshop::SandboxCategory& c : shop.Categories()) {
        if (c.type == kc::ecshop::kCategoryOrdinary) {
            category = c.id;
            break;
        }
    }
    // Sites are numbered from 1, which gives folders articles1 to articlesN. Each site has its own
    // folder, so no two sites publish the same file.
    for (int i = 1; i <= count; ++i) {
        const std::filesystem::path folder = home.Dir() / ("articles" + std::to_string(i));
        std::filesystem::create_directories(folder);
        for (int a = 1; a <= 2; ++a) {
            const std::string title = "site" + std::to_string(i) + " article" + std::to_string(a);
            // The file name is the title plus ".txt", so both files match the "*.txt" filter set
            // below. With two files per site, each enabled site publishes exactly two articles.
            kc::test::WriteFileBytes(folder / (title + ".txt"), "The body of " + title + ".\r\n");
        }
        kc::sites::SiteConfig site;
        site.enabled = true;
        // Every site points at the same sandbox listener, so all sites share one host and one
        // label. That is why the tests must allow duplicate sites before a run.
        site.domain = "127.0.0.1:" + std::to_string(shop.Port());
        site.adminDir = shop.Options().adminDir;
        site.user = shop.Options().user;
        site.password = shop.Options().password;
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        site.goodsMode = 1;
        site.categoryIds = std::to_string(category);
        seed.Append(site);
    }
    // Saved before the MainWindow is built, because the window reads its sites from the store when
    // it is constructed.
    kc::sites::SaveSites(home.Store(), seed);
}

} // namespace

class RunFromWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before each test. The pump lets a run process Qt events while it works, which
        // is what fires the QTimer::singleShot(0) callbacks below in the middle of a click.
        // cleanup clears the pump again, so it does not carry over into the next test.
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
    }
    void cleanup() { kc::platform::SetEventPump({}); }
    void startButtonRunsEveryEnabledSite();
    void secondPressStopsTheRun();
    void aRunGoingInTheFolderKeepsTheButtonFromStartingAnother();
    void theRunsReportAndTheHistoryOpenFromTheWindow();
};

void RunFromWindowTest::startButtonRunsEveryEnabledSite()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    // Counted before the run, so the compare after the click counts only the articles this run
    // published.
    const size_t seeded = shop.Articles().size();
    SeedSites(home, shop, 3);
    kc::gui::MainWindow window(home.Store());
    window.show();
    // Sites of one host keep their sessions apart with the second access method. They share one label, which
    // the shown site's commit at the run's start accepts only with duplicates allowed.
    Find<QCheckBox>(&window, u"选择框允许添加重复站点")->setChecked(true);
    Find<QComboBox>(&window, u"组合框访问方式")->setCurrentIndex(1);
    // Unchecks the third of three sites. Two sites remain, each with two articles, which is where
    // seeded + 4 below comes from.
    Find<kc::gui::CheckListBox>(&window, u"选择列表框")->SetChecked(2, false);
    // Writing the changed enabled state makes the settings differ from what was saved. That is why
    // the run saves them first, and the first two log lines are the save messages.
    window.ListEditor().PersistEnabled(2);

    auto* start = Find<QPushButton>(&window, u"按钮开始更新");
    bool sawRunning = false;
    bool sawLocked = false;
    // A zero-delay timer fires only once events are processed. Here that happens inside the run,
    // through the event pump, so these reads see the window while the run is going.
    QTimer::singleShot(0, &window, [&] {
        sawRunning = start->text() == Q(u"停止站群更新") && Find<QPushButton>(&window, u"按钮停止更新")->isVisible();
        sawLocked = !Find<QPushButton>(&window, u"按钮添加")->isEnabled();
    });
    // The click returns only after the whole run has ended. Everything checked below is therefore
    // the state after the run.
    QTest::mouseClick(start, Qt::LeftButton);

    QVERIFY(sawRunning);
    QVERIFY(sawLocked);
    QCOMPARE(start->text(), Q(u"开始站群更新"));
    QVERIFY(Find<QPushButton>(&window, u"按钮添加")->isEnabled());
    QCOMPARE(shop.Articles().size(), seeded + 4);
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    // The requests are printed before the count is checked, so a failing compare shows which extra
    // messages came up.
    for (const auto& a : asked)
        qWarning() << a.text;
    // Only the completion box is expected. A save prompt or an error here would add a second
    // request.
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(asked[0].text.startsWith(Q(u"更新完成！总更新了 4 篇文章，更新耗费 ")), qPrintable(asked[0].text));
    const QStringList messages = LogMessages(window);
    // The unchecked line changed the settings: the run saves them first, and says so.
    QCOMPARE(messages.mid(0, 2), (QStringList{Q(u"正在保存配置中.."), Q(u"保存配置完成")}));
    QVERIFY(messages[2].startsWith(Q(u"站群更新开始，当前时间点是：")));
    QVERIFY(messages.contains(Q(u"下面是本次更新的站点情况一览表")));
    QVERIFY(messages.back().startsWith(Q(u"总更新了 4 篇文章")));
    // The site left out of the run is shown greyed only while the run goes.
    QVERIFY(!Find<kc::gui::CheckListBox>(&window, u"选择列表框")->IsGreyed(2));
}

void RunFromWindowTest::secondPressStopsTheRun()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    SeedSites(home, shop, 2);
    kc::gui::MainWindow window(home.Store());
    window.show();
    Find<QCheckBox>(&window, u"选择框允许添加重复站点")->setChecked(true);
    Find<QComboBox>(&window, u"组合框访问方式")->setCurrentIndex(1);
    auto* start = Find<QPushButton>(&window, u"按钮开始更新");
    QString captionAfterSecondPress;
    // Fires inside the run started by the click below. The nested click is the second press, and
    // the caption is read as soon as that press returns.
    QTimer::singleShot(0, &window, [&] {
        QTest::mouseClick(start, Qt::LeftButton);
        captionAfterSecondPress = start->text();
    });
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(captionAfterSecondPress, Q(u"正在停止中.."));
    QCOMPARE(start->text(), Q(u"开始站群更新"));
    QVERIFY(LogMessages(window).contains(Q(u"已强制全部停止更新")));
    // A run that was stopped still ends with exactly one message request.
    QCOMPARE(kc::gui::hooks::TakeMessages().size(), size_t(1));
}

void RunFromWindowTest::aRunGoingInTheFolderKeepsTheButtonFromStartingAnother()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    const size_t seeded = shop.Articles().size();
    SeedSites(home, shop, 1);
    kc::gui::MainWindow window(home.Store());
    window.show();
    std::string problem;
    // The test itself takes the run directory's lock under its own label. The lock stays held
    // while `other` is alive, so the window sees the directory as busy.
    auto other = kc::platform::LockRunDirectory(home.Dir(), "kestrune-courier run", problem);
    QVERIFY(other);
    auto* start = Find<QPushButton>(&window, u"按钮开始更新");
    QTest::mouseClick(start, Qt::LeftButton);
    // Both the unchanged caption and the unchanged article count show the run was refused before
    // it published anything.
    QCOMPARE(start->text(), Q(u"开始站群更新"));
    QCOMPARE(shop.Articles().size(), seeded);
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(asked[0].text.startsWith(Q(u"无法开始站群更新：运行目录“")), qPrintable(asked[0].text));
    QVERIFY2(asked[0].text.contains(Q(u"”正被另一个进程使用（进程 ")), qPrintable(asked[0].text));
    QVERIFY2(asked[0].text.contains(Q(u"kestrune-courier run")), qPrintable(asked[0].text));

    // Once the other run has ended, the button runs.
    other.reset();
    QTest::mouseClick(start, Qt::LeftButton);
    // One site with two articles gives seeded + 2.
    QCOMPARE(shop.Articles().size(), seeded + 2);
    QVERIFY(std::filesystem::exists(home.Dir() / "运行记录.db"));
}

void RunFromWindowTest::theRunsReportAndTheHistoryOpenFromTheWindow()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    SeedSites(home, shop, 1);
    std::vector<std::string> opened;
    // The launcher is replaced, so nothing is really opened. Each launch instead records the last
    // argument of the first alternative command line, which is the path being opened.
    kc::platform::SetLauncher([&opened](const std::vector<kc::platform::CommandLine>& alternatives) {
        opened.push_back(alternatives.front().back());
    });
    kc::gui::MainWindow window(home.Store());
    window.show();
    auto* history = Find<QPushButton>(&window, u"按钮运行历史");
    QCOMPARE(history->text(), Q(u"运行历史"));

    // Before any run there is no history to show: the button says so and opens nothing.
    QTest::mouseClick(history, Qt::LeftButton);
    // TakeMessages drains the queued requests, so each later check counts only the messages raised
    // since the last take.
    std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(asked[0].text.startsWith(Q(u"还没有运行记录")), qPrintable(asked[0].text));
    QVERIFY(opened.empty());

    // The completion message offers the run's report.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Open);
    QTest::mouseClick(Find<QPushButton>(&window, u"按钮开始更新"), Qt::LeftButton);
    asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].buttons, kc::gui::Buttons::OkOpen);
    QCOMPARE(opened.size(), size_t(1));
    QVERIFY2(QString::fromStdString(opened[0]).contains(Q(u"更新报告")), opened[0].c_str());
    QVERIFY(std::filesystem::exists(opened[0]));

    // And the history button now makes the dashboard and opens it.
    QTest::mouseClick(history, Qt::LeftButton);
    // Now that a run exists, the history button raises no message and goes straight to a launch.
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    QCOMPARE(opened.size(), size_t(2));
    QVERIFY2(QString::fromStdString(opened[1]).contains(Q(u"运行历史")), opened[1].c_str());
    const std::string page = kc::test::ReadFileBytes(opened[1]);
    QVERIFY(page.find("<svg") != std::string::npos);
    QCOMPARE(history->text(), Q(u"运行历史"));
    QVERIFY(history->isEnabled());
    // The launcher is reset so the recording lambda, which holds a reference to `opened`, is not
    // called after this test.
    kc::platform::SetLauncher({});
}

// QTEST_MAIN supplies main(), which runs each private slot with init and cleanup around it.
QTEST_MAIN(RunFromWindowTest)
#include "run_from_window_test.moc"
