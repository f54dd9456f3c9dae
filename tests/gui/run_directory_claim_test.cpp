// One window per run directory: the window holds the run directory's lock while it is open; a second window, or
// one beside a run or a command that changes the settings, is told which process has it and opens read-only or
// not at all; a read-only window saves nothing and starts no run; a settings file that cannot be read is said.
#include "gui_test_support.h"

#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/main/gui_app.h"
#include "gui/main/main_window.h"
#include "gui/main/run_directory_claim.h"
#include "platform/event_pump.h"
#include "platform/run_lock.h"
#include "sites/site_list.h"

#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

using kc::gui::Answer;
using kc::gui::ClaimOutcome;
using kc::test::Find;
using kc::test::Q;

namespace {

// One site on the shop, publishing the two articles of its folder.
void SeedSite(kc::test::GuiHome& home, const kc::ecshop::SandboxShop& shop)
{
    const std::filesystem::path folder = home.Dir() / "articles";
    std::filesystem::create_directories(folder);
    kc::test::WriteFileBytes(folder / "one.txt", "The first body.\r\n");
    kc::test::WriteFileBytes(folder / "two.txt", "The second body.\r\n");
    kc::sites::SiteConfig site;
    site.enabled = true;
    site.domain = "127.0.0.1:" + std::to_string(shop.Port());
    site.adminDir = shop.Options().adminDir;
    site.user = shop.Options().user;
    site.password = shop.Options().password;
    site.articleDir = kc::text::InternalPath(folder);
    site.fileFilter = "*.txt";
    site.categoryIds = "4";
    kc::sites::SiteList seed;
    seed.Append(site);
    kc::sites::SaveSites(home.Store(), seed);
    home.Store().Save();
}

} // namespace

class RunDirectoryClaimTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
    }
    void cleanup()
    {
        (void)kc::gui::hooks::TakeMessages();
        kc::platform::SetEventPump({});
    }
    void anotherHolderIsNamedAndTheUserChoosesReadOnlyOrQuit();
    void aReadOnlyWindowSavesNothingAndStartsNoRun();
    void theWindowsLockServesItsRunsAndKeepsOthersOut();
    void aSettingsFileThatCannotBeReadIsSaidAndLeftAlone();
};

void RunDirectoryClaimTest::anotherHolderIsNamedAndTheUserChoosesReadOnlyOrQuit()
{
    kc::test::GuiHome home;
    std::string problem;
    auto other = kc::platform::LockRunDirectory(home.Dir(), "kestrune-courier run", problem);
    QVERIFY(other);

    kc::gui::hooks::PushAnswer(Answer::Open);
    kc::gui::RunDirectoryClaim readOnly = kc::gui::ClaimRunDirectory(nullptr, home.Dir());
    QCOMPARE(readOnly.outcome, ClaimOutcome::kReadOnly);
    QVERIFY(!readOnly.lock);
    std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    const QString text = asked[0].text;
    // Who has it, in the words the commands print too, and the choice.
    QVERIFY2(text.startsWith(Q(u"运行目录“") + QString::fromStdString(home.Dir().string())
                 + Q(u"”正被另一个进程使用（进程 ") + QString::number(::getpid()) + Q(u"，kestrune-courier run，自 ")),
        qPrintable(text));
    QVERIFY2(text.contains(Q(u"只读打开：")), qPrintable(text));
    QCOMPARE(asked[0].buttons, kc::gui::Buttons::ReadOnlyQuit);
    QCOMPARE(asked[0].caption, Q(u"运行目录正被使用"));
    QVERIFY(readOnly.holder.contains(QString::number(::getpid())));

    kc::gui::hooks::PushAnswer(Answer::Cancel);
    QCOMPARE(kc::gui::ClaimRunDirectory(nullptr, home.Dir()).outcome, ClaimOutcome::kQuit);
    (void)kc::gui::hooks::TakeMessages();

    // Free again: the window takes it without a word.
    other.reset();
    kc::gui::RunDirectoryClaim held = kc::gui::ClaimRunDirectory(nullptr, home.Dir());
    QCOMPARE(held.outcome, ClaimOutcome::kHeld);
    QVERIFY(held.lock);
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
}

void RunDirectoryClaimTest::aReadOnlyWindowSavesNothingAndStartsNoRun()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    SeedSite(home, shop);
    const std::string settings = kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini");
    const size_t seeded = shop.Articles().size();
    {
        kc::gui::MainWindow window(home.Store());
        window.OpenReadOnly(Q(u"运行目录“x”正被另一个进程使用（进程 1，kestrune-courier run）"));
        window.show();
        QVERIFY2(window.windowTitle().endsWith(Q(u"（只读）")), qPrintable(window.windowTitle()));

        // An edit is kept in the window, and the save says it is not written.
        Find<QLineEdit>(&window, u"编辑框同时站点数")->setText(QStringLiteral("7"));
        window.SaveSettingsIfChanged(false);
        std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY2(asked[0].text.startsWith(Q(u"这个窗口是只读打开的，所做的修改不会保存")), qPrintable(asked[0].text));
        // Said once; the periodic save says nothing.
        window.SaveSettingsIfChanged(false);
        window.AutoSave();
        QVERIFY(kc::gui::hooks::TakeMessages().empty());

        // The start button says why nothing starts.
        QTest::mouseClick(Find<QPushButton>(&window, u"按钮开始更新"), Qt::LeftButton);
        asked = kc::gui::hooks::TakeMessages();
        QCOMPARE(asked.size(), size_t(1));
        QVERIFY2(
            asked[0].text.startsWith(Q(u"只读打开的窗口不能开始站群更新：运行目录“x”")), qPrintable(asked[0].text));
        QCOMPARE(shop.Articles().size(), seeded);

        window.SetProcessEnder([](int) {});
        window.close();
        (void)kc::gui::hooks::TakeMessages();
    }
    QCOMPARE(kc::test::ReadFileBytes(home.Dir() / "Kestrune Courier.ini"), settings);
    QVERIFY(!std::filesystem::exists(home.Dir() / "运行记录.db"));
}

void RunDirectoryClaimTest::theWindowsLockServesItsRunsAndKeepsOthersOut()
{
    kc::test::GuiHome home;
    kc::ecshop::SandboxShop shop;
    QVERIFY(shop.Start());
    SeedSite(home, shop);
    const size_t seeded = shop.Articles().size();
    kc::gui::RunDirectoryClaim claim = kc::gui::ClaimRunDirectory(nullptr, home.Dir());
    QCOMPARE(claim.outcome, ClaimOutcome::kHeld);
    kc::gui::MainWindow window(home.Store());
    window.HoldRunDirectory(std::move(claim.lock));
    window.show();

    // A run, or a command that changes the settings, is refused while the window is open, the window named.
    std::string problem;
    QVERIFY(!kc::platform::LockRunDirectory(home.Dir(), "kestrune-courier categories", problem));
    QVERIFY2(QString::fromStdString(problem).contains(Q(u"Kestrune Courier 窗口")), problem.c_str());

    // The window's own run goes under the lock the window holds.
    QTest::mouseClick(Find<QPushButton>(&window, u"按钮开始更新"), Qt::LeftButton);
    QCOMPARE(shop.Articles().size(), seeded + 2);
    QVERIFY(!kc::platform::LockRunDirectory(home.Dir(), "kestrune-courier run", problem));
    window.SetProcessEnder([](int) {});
    (void)kc::gui::hooks::TakeMessages();
}

void RunDirectoryClaimTest::aSettingsFileThatCannotBeReadIsSaidAndLeftAlone()
{
    kc::test::GuiHome home;
    const std::filesystem::path file = home.Dir() / "Kestrune Courier.ini";
    const std::string damaged = std::string("\xFF\xFE[\0a\0]\0", 8);
    kc::test::WriteFileBytes(file, damaged);
    QVERIFY(!kc::gui::SettingsFileUsable(nullptr, file));
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(asked[0].text.contains(Q(u"”无法读取：它是 UTF-16 或 UTF-32 编码的")), qPrintable(asked[0].text));
    QVERIFY2(asked[0].text.contains(Q(u"文件保持原样")), qPrintable(asked[0].text));
    QCOMPARE(kc::test::ReadFileBytes(file), damaged);

    kc::test::WriteFileBytes(file, "[a]\r\nk=v");
    QVERIFY(kc::gui::SettingsFileUsable(nullptr, file));
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
}

QTEST_MAIN(RunDirectoryClaimTest)
#include "run_directory_claim_test.moc"
