// The "试运行" button beside the start button: the dry run of the window's sites with the window locked as in a
// run, the report opened at the end, the settings file untouched, and the start button stopping it.
#include "gui_test_support.h"
#include "log_messages.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/common/check_list_box.h"
#include "gui/log/log_window.h"
#include "gui/main/main_window.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "run/update_run.h"
#include "sites/site_list.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

using kc::test::Find;
using kc::test::LogMessages;
using kc::test::Q;

namespace {

// A settings file with two sites on the "real" shop, each with two articles of its own folder.
void SeedSites(kc::test::GuiHome& home, const kc::ecshop::SandboxShop& real)
{
    kc::sites::SiteList seed;
    for (int i = 1; i <= 2; ++i) {
        const std::filesystem::path folder = home.Dir() / ("articles" + std::to_string(i));
        std::filesystem::create_directories(folder);
        for (int a = 1; a <= 2; ++a) {
            const std::string title = "site" + std::to_string(i) + " article" + std::to_string(a);
            kc::test::WriteFileBytes(folder / (title + ".txt"), "The body of " + title + ".\r\n");
        }
        kc::sites::SiteConfig site;
        site.enabled = true;
        site.domain = i == 1 ? "127.0.0.1:" + std::to_string(real.Port()) : "window.invalid";
        site.adminDir = "admin";
        site.user = "admin";
        site.password = "admin123";
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        site.categoryIds = "4";
        site.deleteAfter = true;
        site.intervalMin = site.intervalMax = 0.2f;
        seed.Append(site);
    }
    kc::sites::SaveSites(home.Store(), seed);
    home.Store().Save();
}

} // namespace

class DryRunActionTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
        m_opened.clear();
        kc::platform::SetLauncher([this](const std::vector<kc::platform::CommandLine>& alternatives) {
            m_opened.push_back(alternatives.front().back());
        });
    }
    void cleanup()
    {
        kc::platform::SetLauncher({});
        kc::platform::SetEventPump({});
    }
    void dryRunLocksTheWindowAndOpensTheReport();
    void startButtonStopsTheDryRun();
    void aRealRunDisablesTheButton();
    void theFailureViewerShowsTheRunTheLogShowsLast();

private:
    std::vector<std::string> m_opened;
};

void DryRunActionTest::dryRunLocksTheWindowAndOpensTheReport()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop real;
    QVERIFY(real.Start());
    const size_t seeded = real.Articles().size();
    SeedSites(home, real);
    const std::string settings = kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini");
    kc::gui::MainWindow window(home.Store());
    window.show();

    auto* dry = Find<QPushButton>(&window, u"按钮试运行");
    auto* start = Find<QPushButton>(&window, u"按钮开始更新");
    QVERIFY(dry);
    QCOMPARE(dry->text(), Q(u"试运行"));
    QCOMPARE(dry->parentWidget(), start->parentWidget());
    bool sawRunning = false;
    bool sawLocked = false;
    QTimer::singleShot(0, &window, [&] {
        sawRunning = start->text() == Q(u"停止站群更新") && dry->text() == Q(u"停止试运行");
        sawLocked = !Find<QPushButton>(&window, u"按钮添加")->isEnabled()
            && !Find<QPushButton>(&window, u"按钮停止更新")->isVisible();
    });
    QTest::mouseClick(dry, Qt::LeftButton);

    QVERIFY(sawRunning);
    QVERIFY(sawLocked);
    QCOMPARE(start->text(), Q(u"开始站群更新"));
    QCOMPARE(dry->text(), Q(u"试运行"));
    QVERIFY(Find<QPushButton>(&window, u"按钮添加")->isEnabled());
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    const QStringList messages = LogMessages(window);
    QVERIFY(messages.contains(Q(u"下面是本次更新的站点情况一览表")));
    QVERIFY2(messages.filter(Q(u"这是一次试运行")).size() == 1, qPrintable(messages.join(u'\n')));
    QVERIFY(messages.filter(Q(u"总更新了 4 篇文章")).size() == 1);

    // The report was written and handed to the browser; nothing of the user's changed.
    QCOMPARE(m_opened.size(), size_t(1));
    QVERIFY(std::filesystem::exists(m_opened[0]));
    QCOMPARE(std::filesystem::path(m_opened[0]).parent_path(), home.Dir() / "试运行");
    QCOMPARE(real.Articles().size(), seeded);
    QCOMPARE(kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini"), settings);
    QVERIFY(std::filesystem::exists(home.Dir() / "articles1" / "site1 article1.txt"));
    QVERIFY(!std::filesystem::exists(home.Dir() / "日志"));
}

void DryRunActionTest::startButtonStopsTheDryRun()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop real;
    QVERIFY(real.Start());
    const size_t seeded = real.Articles().size();
    SeedSites(home, real);
    kc::gui::MainWindow window(home.Store());
    window.show();
    auto* dry = Find<QPushButton>(&window, u"按钮试运行");
    auto* start = Find<QPushButton>(&window, u"按钮开始更新");
    QTimer::singleShot(0, &window, [&] { QTest::mouseClick(start, Qt::LeftButton); });
    QTest::mouseClick(dry, Qt::LeftButton);

    QCOMPARE(start->text(), Q(u"开始站群更新"));
    QVERIFY(LogMessages(window).contains(Q(u"已强制全部停止更新")));
    // The press stopped the dry run; it started no run of its own.
    QVERIFY(!window.Engine().IsRunActive());
    QCOMPARE(real.Articles().size(), seeded);
    QVERIFY(!std::filesystem::exists(home.Dir() / "日志"));
    QCOMPARE(m_opened.size(), size_t(1));
}

void DryRunActionTest::aRealRunDisablesTheButton()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    auto* dry = Find<QPushButton>(&window, u"按钮试运行");
    QVERIFY(dry->isEnabled());
    // A press could not start anything beside the run: the button says so by being disabled.
    window.OnRunStarted();
    QVERIFY(!dry->isEnabled());
    window.OnRunEnded({}, true);
    QVERIFY(dry->isEnabled());
}

void DryRunActionTest::theFailureViewerShowsTheRunTheLogShowsLast()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop real;
    QVERIFY(real.Start());
    SeedSites(home, real);
    // A failure page of an earlier real run, and the settings key naming its site.
    kc::test::WriteFileBytes(home.Dir() / kc::text::NativePath(kc::test::In("更新失败.htm")), "<p>earlier</p>");
    home.Store().SelectSection(kc::test::In("失败信息"));
    home.Store().WriteText(kc::test::In("更新失败的域名用户"), "earlier.example(admin)");
    kc::gui::MainWindow window(home.Store());
    window.show();
    auto* dry = Find<QPushButton>(&window, u"按钮试运行");
    auto* viewer = Find<QPushButton>(window.LogView(), u"按钮查看上次更新失败的原因");
    const auto viewed = [&] {
        viewer->click();
        std::vector<QString> shown = kc::gui::hooks::TakeDialogs();
        for (const kc::gui::MessageRequest& message : kc::gui::hooks::TakeMessages())
            shown.push_back(message.text);
        return shown;
    };

    // A dry run without failures: the viewer has nothing of it to show, not the earlier run's page.
    QTest::mouseClick(dry, Qt::LeftButton);
    QCOMPARE(viewed(), std::vector<QString>{Q(u"没有失败的记录：最近的更新没有失败的文章。")});

    // A dry run where the second site's category is missing from its stand-in: its failure, in its folder.
    kc::sites::SiteList& sites = window.Sites();
    sites.sites[1].categoryIds = "99";
    sites.sites[1].categoryData = kc::test::In("-1{G}新闻[12]{G}0{G}0{G}12{G}假{G}1{G}真");
    QTest::mouseClick(dry, Qt::LeftButton);
    QCOMPARE(viewed(),
        std::vector<QString>{Q(u"window.invalid(admin)更新失败（更多失败站点请到试运行文件夹下的更新失败记录）|")});

    // A real run (of the first site, on the real shop) is what the log shows next: the run directory's page
    // and the settings' name again.
    window.Controls().siteList->SetChecked(1, false);
    Find<QPushButton>(&window, u"按钮开始更新")->click();
    kc::gui::hooks::TakeMessages(); // the completion message
    QCOMPARE(viewed(),
        std::vector<QString>{Q(u"earlier.example(admin)更新失败（更多失败站点请到运行目录下的更新失败记录）|")});
}

QTEST_MAIN(DryRunActionTest)
#include "dry_run_action_test.moc"
