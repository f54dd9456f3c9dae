// The scheduled-task window with a clock of the test's own: editing time points and their file, the start
// and stop captions, ticks that start a run at a point (once, never beside a running one), the task started
// with the program, start at login, and the shutdown countdown after a run.
#include "gui_test_support.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/common/check_list_box.h"
#include "gui/main/main_window.h"
#include "gui/main/shutdown_window.h"
#include "gui/schedule/schedule_window.h"
#include "platform/autostart.h"
#include "platform/event_pump.h"
#include "platform/shutdown.h"
#include "schedule/schedule_matcher.h"
#include "schedule/time_point_file.h"
#include "sites/site_list.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <memory>

using kc::test::Find;
using kc::test::In;
using kc::test::MessageTexts;
using kc::test::Q;

namespace {

std::time_t g_now = 0;
std::time_t TestClock()
{
    return g_now;
}

std::time_t At(int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 13;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// A main window over one sandbox site with two articles, the scheduled-task window opened by its link.
struct ScheduleFixture {
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    size_t seeded = 0;
    std::unique_ptr<kc::gui::MainWindow> window;
    kc::gui::ScheduleWindow* schedule = nullptr;

    explicit ScheduleFixture(bool autoStart = false)
    {
        if (!shop.Start())
            return;
        seeded = shop.Articles().size();
        const auto folder = home.Dir() / "articles";
        std::filesystem::create_directories(folder);
        for (int a = 1; a <= 2; ++a)
            kc::test::WriteFileBytes(folder / ("title " + std::to_string(a) + ".txt"), "body\r\n");
        kc::sites::SiteConfig site;
        site.enabled = true;
        site.domain = "127.0.0.1:" + std::to_string(shop.Port());
        site.adminDir = shop.Options().adminDir;
        site.user = shop.Options().user;
        site.password = shop.Options().password;
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        site.articleQuota = 1;
        site.goodsMode = 1;
        for (const auto& category : shop.Categories()) {
            if (category.type == kc::ecshop::kCategoryOrdinary) {
                site.categoryIds = std::to_string(category.id);
                break;
            }
        }
        kc::sites::SiteList list;
        list.Append(site);
        list.selectedLine = 0;
        kc::sites::SaveSites(home.Store(), list);
        home.Store().SelectSection(In("基本配置"));
        home.Store().WriteBool(In("自动开启计划任务"), autoStart);
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
        if (!autoStart) {
            emit Find<QLabel>(window.get(), u"超级链接框计划任务")->linkActivated(Q(u"#"));
            schedule = window->findChild<kc::gui::ScheduleWindow*>();
        }
    }
    template <class W> W* Get(const char16_t* name) { return Find<W>(schedule, name); }
    kc::gui::CheckListBox* List() { return Get<kc::gui::CheckListBox>(u"选择列表框计划列表"); }
    size_t Published() const { return shop.Articles().size() - seeded; }
};

} // namespace

class ScheduleTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        g_now = At(8, 0, 0);
        kc::schedule::SetScheduleClock(&TestClock);
    }
    void cleanup()
    {
        kc::schedule::SetScheduleClock(nullptr);
        kc::platform::SetEventPump({});
        kc::platform::SetShutDownHandler({});
    }

    void pointsAreEditedAndKeptInTheirFile();
    void startAndStopCaptions();
    void aTickAtAPointStartsOneScheduledRun();
    void aPointDuringARunStartsNothing();
    void theTaskStartsWithTheProgramWhenAsked();
    void startAtLoginWritesAndRemovesTheEntry();
    void theCountdownEndsInAShutdownAStopOrARefusal();
    void aRunEndsInTheCountdownWhenAsked();
};

void ScheduleTest::pointsAreEditedAndKeptInTheirFile()
{
    ScheduleFixture f;
    QVERIFY(f.schedule);
    QCOMPARE(f.schedule->windowTitle(), Q(u"计划任务 - 在指定时间点自动“开始站群更新”"));
    QCOMPARE(f.Get<QLineEdit>(u"编辑框时间")->text(), Q(u"12:12:12"));
    QVERIFY(!f.Get<QDateEdit>(u"日期框日期")->isEnabled());

    f.Get<QLineEdit>(u"编辑框时间")->setText(Q(u"8:5:0"));
    f.Get<QPushButton>(u"按钮添加")->click();
    f.Get<QCheckBox>(u"选择框日期")->click();
    QVERIFY(f.Get<QDateEdit>(u"日期框日期")->isEnabled());
    f.Get<QDateEdit>(u"日期框日期")->setDate(QDate(2026, 12, 24));
    f.Get<QLineEdit>(u"编辑框时间")->setText(Q(u"09:30:00"));
    f.Get<QPushButton>(u"按钮添加")->click();
    // A time that does not exist is refused with a word.
    f.Get<QLineEdit>(u"编辑框时间")->setText(Q(u"25:61:00"));
    f.Get<QPushButton>(u"按钮添加")->click();
    const std::vector<QString> refused = MessageTexts();
    QCOMPARE(refused.size(), size_t(1));
    QVERIFY(refused[0].startsWith(Q(u"时间格式不正确：25:61:00")));
    QCOMPARE(f.List()->count(), 2);
    QCOMPARE(f.List()->item(1)->text(), Q(u"2026-12-24 09:30:00"));

    // Selecting a line shows it; 修改 replaces it.
    f.List()->setCurrentRow(0);
    QVERIFY(!f.Get<QCheckBox>(u"选择框日期")->isChecked());
    QCOMPARE(f.Get<QLineEdit>(u"编辑框时间")->text(), Q(u"8:5:0"));
    f.List()->setCurrentRow(1);
    QVERIFY(f.Get<QCheckBox>(u"选择框日期")->isChecked());
    QCOMPARE(f.Get<QDateEdit>(u"日期框日期")->date(), QDate(2026, 12, 24));
    f.Get<QLineEdit>(u"编辑框时间")->setText(Q(u"10:00:00"));
    f.Get<QPushButton>(u"按钮修改")->click();
    QCOMPARE(f.List()->item(1)->text(), Q(u"2026-12-24 10:00:00"));
    f.List()->SetChecked(1, false);

    // Closing saves the file; the window goes, and comes back with the same points.
    f.schedule->close();
    const std::vector<kc::schedule::TimePoint> saved = kc::schedule::LoadTimePoints(kc::schedule::TimePointFilePath());
    QCOMPARE(saved.size(), size_t(2));
    QCOMPARE(saved[0].text, std::string("8:5:0"));
    QVERIFY(!saved[1].checked);
    QVERIFY(f.window->SettingsDirty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!kc::gui::ScheduleWindowOf(*f.window, false));
    f.schedule = kc::gui::ScheduleWindowOf(*f.window, true);
    QCOMPARE(f.List()->count(), 2);

    // 删除 selects the line now at the same place; 清空 asks first.
    f.List()->setCurrentRow(0);
    f.Get<QPushButton>(u"按钮删除")->click();
    QCOMPARE(f.List()->count(), 1);
    QCOMPARE(f.List()->currentRow(), 0);
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Cancel);
    f.Get<QPushButton>(u"按钮清空")->click();
    QCOMPARE(f.List()->count(), 1);
    f.Get<QPushButton>(u"按钮清空")->click();
    QCOMPARE(f.List()->count(), 0);
    QCOMPARE(MessageTexts().size(), size_t(2));
}

void ScheduleTest::startAndStopCaptions()
{
    ScheduleFixture f;
    auto* start = f.Get<QPushButton>(u"按钮开始任务");
    start->click();
    QCOMPARE(start->text(), Q(u"停止任务"));
    QVERIFY(f.schedule->TaskRunning());
    // Closing a running task's window only hides it.
    f.schedule->close();
    QVERIFY(f.schedule->isHidden());
    QVERIFY(kc::gui::ScheduleWindowOf(*f.window, false));
    start->click();
    QCOMPARE(start->text(), Q(u"停止中.."));
    f.schedule->Tick();
    QCOMPARE(start->text(), Q(u"开始任务"));
    // The help button keeps its caption; the task's state has its own line.
    QCOMPARE(f.Get<QPushButton>(u"按钮使用前必看")->text(), Q(u"帮助"));
    QCOMPARE(f.Get<QLabel>(u"标签任务状态")->text(), Q(u"任务已停止"));
    QVERIFY(!f.schedule->TaskRunning());
    // The clock box shows the task's clock.
    QCOMPARE(f.Get<QLineEdit>(u"编辑框时间")->text(), Q(u"08:00:00"));
}

void ScheduleTest::aTickAtAPointStartsOneScheduledRun()
{
    ScheduleFixture f;
    for (const char16_t* time : {u"8:5:0", u"08:05:00"}) {
        f.Get<QLineEdit>(u"编辑框时间")->setText(QString::fromUtf16(time));
        f.Get<QPushButton>(u"按钮添加")->click();
    }
    f.Get<QPushButton>(u"按钮开始任务")->click();
    g_now = At(8, 4, 59);
    f.schedule->Tick();
    QCOMPARE(f.Published(), size_t(0));
    // The tick comes two seconds late: the point in between still starts the run, one for both points.
    g_now = At(8, 5, 1);
    f.schedule->Tick();
    QCOMPARE(f.Published(), size_t(1));
    QCOMPARE(f.Get<QPushButton>(u"按钮使用前必看")->text(), Q(u"帮助"));
    QCOMPARE(f.Get<QLabel>(u"标签任务状态")->text(), Q(u"到点更新\n8:5:0"));
    // A scheduled run ends without a message box.
    QVERIFY(MessageTexts().empty());
    g_now = At(8, 5, 2);
    f.schedule->Tick();
    QCOMPARE(f.Published(), size_t(1));
}

void ScheduleTest::aPointDuringARunStartsNothing()
{
    ScheduleFixture f;
    f.Get<QLineEdit>(u"编辑框时间")->setText(Q(u"08:05:00"));
    f.Get<QPushButton>(u"按钮添加")->click();
    f.Get<QPushButton>(u"按钮开始任务")->click();
    g_now = At(8, 4, 59);
    f.schedule->Tick();
    // A run started by hand is going when the point comes.
    bool sawRun = false;
    QTimer::singleShot(0, f.schedule, [&] {
        sawRun = f.window->IsRunActive();
        g_now = At(8, 5, 0);
        f.schedule->Tick();
    });
    Find<QPushButton>(f.window.get(), u"按钮开始更新")->click();
    QVERIFY(sawRun);
    QCOMPARE(f.Published(), size_t(1));
    QCOMPARE(f.Get<QPushButton>(u"按钮使用前必看")->text(), Q(u"帮助"));
    QCOMPARE(f.Get<QLabel>(u"标签任务状态")->text(), Q(u"任务运行中"));
    // The point is not retried later.
    g_now = At(8, 5, 3);
    f.schedule->Tick();
    QCOMPARE(f.Published(), size_t(1));
}

void ScheduleTest::theTaskStartsWithTheProgramWhenAsked()
{
    ScheduleFixture f(true);
    QVERIFY(!kc::gui::ScheduleWindowOf(*f.window, false));
    // Shown, as a session starts it at login: it need not be activated for the task to start.
    f.window->show();
    QVERIFY(QTest::qWaitFor([&] { return kc::gui::ScheduleWindowOf(*f.window, false) != nullptr; }));
    kc::gui::ScheduleWindow* schedule = kc::gui::ScheduleWindowOf(*f.window, false);
    QVERIFY(schedule->TaskRunning());
    QVERIFY(schedule->isVisible());
    QCOMPARE(Find<QPushButton>(schedule, u"按钮开始任务")->text(), Q(u"停止任务"));
}

void ScheduleTest::startAtLoginWritesAndRemovesTheEntry()
{
    kc::test::TempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    {
        ScheduleFixture f;
        auto* box = f.Get<QCheckBox>(u"选择框开机启动");
        box->click();
        QVERIFY(kc::platform::StartsAtLogin());
        // The entry opens the window on this run directory, wherever it came from (--home, KESTRUNE_HOME).
        QVERIFY(kc::test::ReadFileBytes(kc::platform::AutostartEntryPath())
                    .find(" jhrw --home \"" + f.home.Dir().string() + "\"\n")
            != std::string::npos);
        box->click();
        QVERIFY(!kc::platform::StartsAtLogin());
        QVERIFY(MessageTexts().empty());

        // A folder that cannot be made: the message, and the box back as it was.
        std::filesystem::remove_all(config.File("autostart"));
        kc::test::WriteFileBytes(config.File("autostart"), "in the way");
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"设置开机启动失败，请检查是否被拦截！")});
        // The choice reaches the settings with the window's save.
        f.Get<QCheckBox>(u"选择框开始任务")->click();
        f.window->Store().SelectSection(In("基本配置"));
        QVERIFY(f.window->Store().ReadBool(In("自动开启计划任务"), false));
    }
    unsetenv("XDG_CONFIG_HOME");
}

void ScheduleTest::theCountdownEndsInAShutdownAStopOrARefusal()
{
    kc::gui::hooks::Intercept(true);
    kc::gui::ShutdownWindow::SetTimings(1000, 0);
    int shutdowns = 0;
    bool accept = true;
    kc::platform::ShutDownRefusal refusal = kc::platform::ShutDownRefusal::kRefused;
    kc::platform::SetShutDownHandler([&](kc::platform::ShutDownRefusal* why) {
        ++shutdowns;
        if (!accept && why)
            *why = refusal;
        return accept;
    });
    {
        kc::gui::ShutdownWindow window(nullptr);
        QCOMPARE(window.windowTitle(), Q(u"更新完毕，准备关机.."));
        auto* label = Find<QLabel>(&window, u"标签1");
        QCOMPARE(label->text(), Q(u"距离关机还有 30 秒"));
        window.Tick();
        QCOMPARE(label->text(), Q(u"距离关机还有 29 秒"));
        for (int k = 0; k < 29; ++k)
            window.Tick();
        QCOMPARE(label->text(), Q(u"距离关机还有 0 秒"));
        QCOMPARE(shutdowns, 1);
    }
    {
        kc::gui::ShutdownWindow window(nullptr);
        window.show();
        Find<QPushButton>(&window, u"按钮停止")->click();
        QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"已停止关机倒计时！")});
        QVERIFY(!window.isVisible());
        window.Tick(); // a tick already queued changes nothing
        QCOMPARE(shutdowns, 1);
    }
    // A refusal: said in Chinese, why included, laid out inside the window below its top edge and above the
    // buttons, every line of it shown.
    accept = false;
    const struct {
        kc::platform::ShutDownRefusal why;
        const char16_t* says;
    } refusals[] = {{kc::platform::ShutDownRefusal::kRefused, u"没有关机的权限"},
        {kc::platform::ShutDownRefusal::kNoPowerService, u"没有可以接受关机请求的电源管理服务"}};
    for (const auto& c : refusals) {
        refusal = c.why;
        kc::gui::ShutdownWindow window(nullptr);
        window.show();
        QVERIFY(!Find<QLabel>(&window, u"标签原因")->isVisible());
        Find<QPushButton>(&window, u"按钮立即")->click();
        QCoreApplication::processEvents();
        auto* label = Find<QLabel>(&window, u"标签1");
        auto* reason = Find<QLabel>(&window, u"标签原因");
        QCOMPARE(label->text(), Q(u"系统拒绝关机，电脑不会自动关闭。"));
        QVERIFY(reason->isVisible());
        QVERIFY2(reason->text().contains(QString::fromUtf16(c.says)), qPrintable(reason->text()));
        for (const QChar ch : reason->text())
            QVERIFY2(!((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z')), qPrintable(reason->text()));
        // Nothing counts down any more: neither stopping nor shutting down is offered, only closing.
        QVERIFY(!Find<QPushButton>(&window, u"按钮停止")->isVisible());
        QVERIFY(!Find<QPushButton>(&window, u"按钮立即")->isVisible());
        auto* close = Find<QPushButton>(&window, u"按钮关闭");
        QVERIFY(close->isVisible());
        QCOMPARE(close->text(), Q(u"关闭"));
        const QRect inside = window.rect();
        const int buttonsTop = close->geometry().top();
        for (QLabel* shown : {label, reason}) {
            QVERIFY(inside.contains(shown->geometry()));
            QVERIFY(shown->geometry().top() >= 8);
            QVERIFY(shown->geometry().bottom() < buttonsTop);
            QVERIFY(shown->heightForWidth(shown->width()) <= shown->height());
        }
        close->click();
        QVERIFY(!window.isVisible());
    }
    QCOMPARE(shutdowns, 3);
    kc::gui::ShutdownWindow::SetTimings(1000, 500);
    kc::gui::hooks::Intercept(false);
}

void ScheduleTest::aRunEndsInTheCountdownWhenAsked()
{
    ScheduleFixture f;
    Find<QCheckBox>(f.window.get(), u"选择框完成关机")->setChecked(true);
    Find<QPushButton>(f.window.get(), u"按钮开始更新")->click();
    QCOMPARE(f.Published(), size_t(1));
    QCOMPARE(kc::gui::hooks::TakeDialogs(), std::vector<QString>{Q(u"更新完毕，准备关机..|")});
    QVERIFY(MessageTexts().empty());
}

QTEST_MAIN(ScheduleTest)
#include "schedule_test.moc"
