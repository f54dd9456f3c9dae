// What a new user meets in the windows: hints that are no values, values the panel refuses with the reason
// shown, busy bars while a run or a category read waits, what the completion, batch and failure messages say,
// a close that would drop an edit, pages no browser opens, and a run directory that does not exist yet.
#include "gui_test_support.h"

#include "gui/common/check_list_box.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/log/failure_viewer.h"
#include "gui/main/gui_app.h"
#include "gui/main/main_window.h"
#include "gui/services/service_settings_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "platform/event_pump.h"
#include "sites/site_list.h"
#include "support/fake_http_server.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <memory>

using kc::gui::Answer;
using kc::test::Find;
using kc::test::MessageTexts;
using kc::test::Q;

namespace {

// A window over two sites "a.com(u)" and "b.com(u)", the first selected.
struct TwoSites {
    // The home is declared before the window, so C++ destroys the window first, while the store it
    // was built on still exists.
    kc::test::GuiHome home;
    std::unique_ptr<kc::gui::MainWindow> window;

    TwoSites()
    {
        kc::sites::SiteList seed;
        for (const char* domain : {"a.com", "b.com"}) {
            kc::sites::SiteConfig site;
            site.domain = domain;
            site.user = "u";
            site.password = "p";
            site.adminDir = "admin";
            site.enabled = true;
            seed.Append(site);
        }
        seed.selectedLine = 0;
        kc::sites::SaveSites(home.Store(), seed);
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
        // The window is given a callable that takes an int and does nothing.
        window->SetProcessEnder([](int) {});
    }
    // These helpers look up the window's children by their object names, so a renamed widget makes
    // them return null.
    QLineEdit* Edit(const char16_t* name) { return Find<QLineEdit>(window.get(), name); }
    QPushButton* Button(const char16_t* name) { return Find<QPushButton>(window.get(), name); }
    kc::gui::CheckListBox* List() { return Find<kc::gui::CheckListBox>(window.get(), u"选择列表框"); }
};

} // namespace

// Qt Test runs each private slot as a separate test, and there is no init or cleanup here, so
// every test builds its own home and window.
class FirstUseTest : public QObject {
    Q_OBJECT

private slots:
    void aNewPanelHoldsHintsNotExampleValues();
    void nonsenseIsRefusedWithTheValueKeptAndTheReasonShown();
    void busyBarsShowWhileARunOrACategoryReadGoes();
    void theCompletionMessageTellsFailuresAndSitesWithoutArticles();
    void batchResultTitlesSayWhatFailed();
    void closingWithAnEditTheSiteCannotTakeAsksFirst();
    void theFailureViewerTellsNoFailureFromAnEmptyAnswerAndLabelsItsHalves();
    void aPageNoBrowserOpensIsNamed();
    void aRunDirectoryThatDoesNotExistIsOfferedToBeMade();
    void theIndexNowHintsFitTheirBoxesAndTheTipPromisesNothingMissing();
};

void FirstUseTest::aNewPanelHoldsHintsNotExampleValues()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow window(home.Store());
    for (const char16_t* name : {u"编辑框域名", u"编辑框密码", u"编辑框安全码", u"编辑框文章目录"}) {
        auto* edit = Find<QLineEdit>(&window, name);
        QVERIFY2(edit->text().isEmpty(), qPrintable(QString::fromUtf16(name)));
        QVERIFY2(!edit->placeholderText().isEmpty(), qPrintable(QString::fromUtf16(name)));
    }
    QCOMPARE(Find<QLineEdit>(&window, u"编辑框域名")->placeholderText(), Q(u"例如 shop.example.com"));
    // "添加" on the untouched panel adds nothing: the hints are no domain or password.
    Find<QPushButton>(&window, u"按钮添加")->click();
    // Each MessageTexts call takes the messages gathered so far, which is why later calls see only
    // what happened after the previous one.
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"域名不能为空！")});
    QCOMPARE(window.Sites().Count(), size_t(0));
    // The no-op callable is installed here, after the checks and before the window is destroyed at
    // the end of the scope.
    window.SetProcessEnder([](int) {});
}

void FirstUseTest::nonsenseIsRefusedWithTheValueKeptAndTheReasonShown()
{
    TwoSites f;
    // Each refused domain is paired with the exact text it must produce. In "shop.com:0/cn" the
    // port 0 is rejected even though a folder follows it.
    const struct {
        const char16_t* domain;
        const char16_t* says;
    } domains[] = {
        {u"my shop .com", u"域名“my shop .com”不对：中间不能有空格。"},
        {u"shop.com:99999", u"域名“shop.com:99999”不对：端口必须是 1 到 65535 之间的整数。"},
        {u"shop.com:0/cn", u"域名“shop.com:0/cn”不对：端口必须是 1 到 65535 之间的整数。"},
        {u":8080", u"域名“:8080”不对：冒号前面缺少主机名。"},
    };
    // After every refusal the list still holds 2 sites, and the box keeps the typed text so the
    // user can correct it.
    for (const auto& c : domains) {
        f.Edit(u"编辑框域名")->setText(Q(c.domain));
        f.Button(u"按钮添加")->click();
        QCOMPARE(MessageTexts(), std::vector<QString>{Q(c.says)});
        QCOMPARE(f.window->Sites().Count(), size_t(2));
        QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(c.domain));
    }
    // A port in range, a scheme and a folder are fine.
    f.Edit(u"编辑框域名")->setText(Q(u"http://shop.com:8080/cn/"));
    f.Button(u"按钮添加")->click();
    QVERIFY(MessageTexts().empty());
    QCOMPARE(f.window->Sites().sites[2].domain, std::string("shop.com:8080/cn"));

    // A reversed range keeps the user on the site with both boxes as typed.
    f.List()->setCurrentRow(0);
    // This drains anything that selecting row 0 said, so the next comparison sees only the range
    // complaint.
    MessageTexts();
    f.Edit(u"编辑框内容摘要数1")->setText(Q(u"100"));
    f.Edit(u"编辑框内容摘要数2")->setText(Q(u"20"));
    // Leaving the site is what checks the range. processEvents lets queued handling run before the
    // results are read back.
    f.List()->setCurrentRow(1);
    QCoreApplication::processEvents();
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"摘要字数的范围不对：100 到 20，前一个数不能大于后一个数。")});
    // The refusal moves the selection back to row 0, and the reversed values never reach the site,
    // whose descMax stays 0.
    QCOMPARE(f.List()->currentRow(), 0);
    QCOMPARE(f.Edit(u"编辑框内容摘要数2")->text(), Q(u"20"));
    QCOMPARE(f.window->Sites().sites[0].descMax, 0);

    // Zero sites at once would run them one by one without a word: the run does not start.
    f.Edit(u"编辑框内容摘要数2")->setText(Q(u"200"));
    f.Edit(u"编辑框同时站点数")->setText(Q(u"0"));
    f.Button(u"按钮开始更新")->click();
    QCOMPARE(
        MessageTexts(), std::vector<QString>{Q(u"同时更新站点数必须是 1 或更大的整数，现在是“0”。请改好后再开始。")});
    QVERIFY(!f.window->IsRunActive());
    QCOMPARE(f.Edit(u"编辑框同时站点数")->text(), Q(u"0"));
}

// The run bar is driven directly through OnRunStarted and OnRunEnded. The read bar needs a real,
// slow HTTP answer so that it has time to be seen.
void FirstUseTest::busyBarsShowWhileARunOrACategoryReadGoes()
{
    TwoSites f;
    auto* runBusy = Find<QProgressBar>(f.window.get(), u"进度条站群更新");
    auto* readBusy = Find<QProgressBar>(f.window.get(), u"进度条读取分类");
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QVERIFY(!runBusy->isVisible());
    f.window->OnRunStarted();
    QVERIFY(runBusy->isVisible());
    // When a QProgressBar has both its minimum and maximum at 0, Qt draws it as a busy indicator
    // with no percentage.
    QCOMPARE(runBusy->maximum(), 0); // it moves without a measure
    f.window->OnRunEnded({}, true);
    QVERIFY(!runBusy->isVisible());

    // A read that waits for a slow shop shows its bar meanwhile.
    kc::test::FakeHttpServer server;
    QVERIFY(server.IsRunning());
    // The 150 ms delay on the login page gives the 5 ms poll timer several chances to fire while
    // the read is still waiting.
    server.On("/admin/privilege.php",
        kc::test::FakeAnswer::Text("<html>login</html>").WithDelay(std::chrono::milliseconds(150)));
    f.Edit(u"编辑框域名")->setText(Q(u"127.0.0.1:") + QString::number(server.Port()));
    // The event pump lets the blocking click keep processing Qt events, and that is the only way
    // the poll timer can run during the read.
    kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
    kc::gui::CategoryTreeHandlers::SetDoneCaptionMs(0);
    bool seen = false;
    QTimer poll;
    // The flag only ever goes from false to true, so a single visible moment is enough even though
    // the bar is hidden again by the end.
    connect(&poll, &QTimer::timeout, readBusy, [&] { seen = seen || readBusy->isVisible(); });
    poll.start(5);
    f.Button(u"按钮读取分类列表")->click();
    poll.stop();
    kc::platform::SetEventPump({});
    QVERIFY(seen);
    QVERIFY(!readBusy->isVisible());
    // The fake server answers with a login page rather than success, and the dialog raised for it
    // is taken here so it does not carry over.
    kc::gui::hooks::TakeDialogs(); // the refused login's page
}

void FirstUseTest::theCompletionMessageTellsFailuresAndSitesWithoutArticles()
{
    kc::run::RunSummary summary;
    summary.publishedTotal = 0;
    summary.duration = kc::test::In("2 秒");
    summary.failedTotal = 3;
    summary.loginFailedSites = 1;
    summary.sitesWithoutArticles = {kc::test::In("a.com(u)：/home/u/文章")};
    // This is the summary traced into text: 0 published, 3 failed and 2 秒 form the first line, and
    // then the login-failure count, the sites without articles and the pointer to where the
    // reasons are come next, each block separated by a blank line.
    QCOMPARE(kc::gui::CompletionText(summary),
        Q(u"更新完成！总更新了 0 篇文章，失败 3 篇，更新耗费 2 秒\n\n有 1 个站点登录失败，没有更新。\n\n"
          u"这些站点没有找到文章（文章目录不存在、是空的，或者文件过滤不对）：\na.com(u)：/home/u/文章\n\n"
          u"失败的原因见日志、更新报告和“查看上次更新失败的原因”。"));
    kc::run::RunSummary clean;
    clean.publishedTotal = 5;
    clean.duration = kc::test::In("1 秒");
    // With no failures, no login problems and no empty sites, only the first line is left.
    QCOMPARE(kc::gui::CompletionText(clean), Q(u"更新完成！总更新了 5 篇文章，更新耗费 1 秒"));
    // A run that ran out of threads or memory says so first: the counts alone would read as a finished run.
    kc::run::RunSummary exhausted = clean;
    exhausted.stopped = true;
    exhausted.resourceProblem = kc::test::In("内存不足，更新已停止：请减少同时更新站点数或站点数量后再试");
    QVERIFY(kc::gui::CompletionText(exhausted).startsWith(
        Q(u"内存不足，更新已停止：请减少同时更新站点数或站点数量后再试\n")));
}

void FirstUseTest::batchResultTitlesSayWhatFailed()
{
    const struct {
        int failures;
        int logins;
        bool stopped;
        const char16_t* title;
    } cases[] = {
        {0, 0, false, u"全部删除完成！"},
        {31, 0, false, u"删除结束，有失败：失败 31 个"},
        {0, 2, false, u"删除结束，有失败：2 个站点登录失败"},
        {4, 1, false, u"删除结束，有失败：失败 4 个，1 个站点登录失败"},
        {0, 0, true, u"删除已停止，这是停止前的结果："},
    };
    // The failure count, the login count and the stop flag are combined into the title. When both
    // counts are non-zero they are joined with a comma, failures first.
    for (const auto& c : cases)
        QCOMPARE(kc::gui::BatchResultTitle(Q(u"删除"), c.failures, Q(u"个"), c.logins, c.stopped), Q(c.title));
}

void FirstUseTest::closingWithAnEditTheSiteCannotTakeAsksFirst()
{
    TwoSites f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // "b.com" with user "u" is the same key as the second site, so the first site cannot take this
    // edit.
    f.Edit(u"编辑框域名")->setText(Q(u"b.com"));
    // The answer is queued before close is called. "No" refuses the close, the window stays open
    // and the edit stays in the box.
    kc::gui::hooks::PushAnswer(Answer::No);
    QVERIFY(!f.window->close());
    const std::vector<QString> asked = MessageTexts();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(asked[0].startsWith(Q(u"当前站点的修改无法保存：网站列表中已存在相同的‘域名(用户名)’：b.com(u)")),
        qPrintable(asked[0]));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(u"b.com"));

    // "是" gives the edit up knowingly; nothing more is asked once the window is gone.
    kc::gui::hooks::PushAnswer(Answer::Yes);
    QVERIFY(f.window->close());
    QCOMPARE(MessageTexts().size(), size_t(1));
    // After "是", the discarded edit never reaches the list, and the first site is still "a.com".
    QCOMPARE(f.window->Sites().sites[0].domain, std::string("a.com"));
}

void FirstUseTest::theFailureViewerTellsNoFailureFromAnEmptyAnswerAndLabelsItsHalves()
{
    kc::test::GuiHome home;
    const std::filesystem::path page = home.Dir() / kc::text::NativePath(kc::test::In("更新失败.htm"));
    // With no page on disk, ShowFailure returns false and says that nothing failed. An empty page
    // gives a different message, one that points at the network.
    QVERIFY(!kc::gui::ShowFailure(nullptr, kc::gui::FailureKind::Update, Q(u"a.com(u)")));
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"没有失败的记录：最近的更新没有失败的文章。")});
    QVERIFY(kc::test::WriteFileBytes(page, ""));
    QVERIFY(!kc::gui::ShowFailure(nullptr, kc::gui::FailureKind::Update, Q(u"a.com(u)")));
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"失败信息为空！这说明你的网络不通，或网站太慢超时没有返回。")});

    // The viewer itself: where the page lies, and which half is the page and which its source.
    QVERIFY(kc::test::WriteFileBytes(page, kc::test::In("<p>文章已经存在</p>")));
    // Interception is switched off so that the real modal viewer opens. The single-shot timer then
    // runs inside its event loop, reads the labels and closes it, which lets ShowFailure return.
    kc::gui::hooks::Intercept(false);
    QStringList labels;
    QTimer::singleShot(0, [&] {
        QWidget* viewer = QApplication::activeModalWidget();
        // If no modal widget is active, the labels stay empty and the size check further down
        // fails.
        if (!viewer)
            return;
        for (const char16_t* name : {u"标签失败页位置", u"标签网页显示", u"标签网页源代码"}) {
            if (auto* label = Find<QLabel>(viewer, name))
                labels << label->text();
        }
        viewer->close();
    });
    QVERIFY(kc::gui::ShowFailure(nullptr, kc::gui::FailureKind::Update, Q(u"a.com(u)")));
    // Interception is switched back on, so the checks that follow see captured messages again.
    kc::gui::hooks::Intercept(true);
    QCOMPARE(labels.size(), 3);
    QVERIFY2(labels[0].contains(QString::fromStdString(page.string())), qPrintable(labels[0]));
    QVERIFY(labels[0].contains(Q(u"“更新失败记录”")));
    QCOMPARE(labels[1], Q(u"网页显示的样子："));
    QCOMPARE(labels[2], Q(u"网页的源代码（原样）："));
    QCOMPARE(kc::gui::FailureCaption(kc::gui::FailureKind::Update, Q(u"a.com(u)")),
        Q(u"a.com(u)更新失败（更多失败站点请到运行目录下的更新失败记录）"));
}

void FirstUseTest::aPageNoBrowserOpensIsNamed()
{
    kc::test::GuiHome home;
    QWidget owner;
    const QByteArray path = qgetenv("PATH");
    // A PATH holding only a missing folder leaves no browser program to be found. The old value is
    // put back right after the call, before any check can fail.
    qputenv("PATH", QByteArray("/nonexistent-kestrune-courier"));
    kc::gui::OpenPageInBrowser(&owner, home.Dir() / "report.html");
    qputenv("PATH", path);
    QCoreApplication::processEvents();
    const std::vector<QString> said = MessageTexts();
    QCOMPARE(said.size(), size_t(1));
    QVERIFY2(said[0].startsWith(Q(u"没有浏览器打开这个页面")), qPrintable(said[0]));
    QVERIFY(said[0].contains(QString::fromStdString((home.Dir() / "report.html").string())));
}

void FirstUseTest::aRunDirectoryThatDoesNotExistIsOfferedToBeMade()
{
    kc::test::GuiHome home;
    // The home directory already exists as the run directory, so nothing is asked and the call
    // succeeds.
    QVERIFY(kc::gui::OfferToCreateRunDirectory()); // there: nothing asked
    QVERIFY(MessageTexts().empty());
    const std::filesystem::path fresh = home.Dir() / "新的运行目录";
    kc::platform::SetRunDirectory(fresh);
    kc::gui::hooks::PushAnswer(Answer::No);
    // Answering "No" refuses creation and returns false, and the directory must not appear on
    // disk.
    QVERIFY(!kc::gui::OfferToCreateRunDirectory());
    QVERIFY(!std::filesystem::exists(fresh));
    const std::vector<QString> asked = MessageTexts();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY2(
        asked[0].startsWith(Q(u"运行目录不存在：\n") + QString::fromStdString(fresh.string())), qPrintable(asked[0]));
    kc::gui::hooks::PushAnswer(Answer::Yes);
    QVERIFY(kc::gui::OfferToCreateRunDirectory());
    QVERIFY(std::filesystem::is_directory(fresh));
    // Masked to the permission bits, the new directory gives every permission to its owner and
    // none to group or others.
    QCOMPARE(
        std::filesystem::status(fresh).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    MessageTexts();
    // What cannot be used is said in Chinese.
    QVERIFY(kc::gui::RunDirectoryProblemText(home.Dir() / "missing").contains(Q(u"这个目录不存在。")));
    // The run directory is set back to the home, so the change does not carry into later code in
    // this process.
    kc::platform::SetRunDirectory(home.Dir());
}

void FirstUseTest::theIndexNowHintsFitTheirBoxesAndTheTipPromisesNothingMissing()
{
    kc::test::GuiHome home;
    kc::gui::MainWindow main(home.Store());
    main.SetProcessEnder([](int) {});
    kc::gui::ServiceSettingsWindow* window = kc::gui::OpenServiceSettingsWindow(main);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (const char16_t* name : {u"编辑框IndexNow接口", u"编辑框IndexNowKey"}) {
        auto* box = Find<QLineEdit>(window, name);
        // Each hint has to fit inside its box with 8 pixels to spare, measured with the box's own
        // font.
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->placeholderText()) + 8 <= box->width(),
            qPrintable(box->placeholderText()));
    }
    auto* endpoint = Find<QLineEdit>(window, u"编辑框IndexNow接口");
    QVERIFY(endpoint->toolTip().contains(Q(u"https://api.indexnow.org/indexnow")));
    // The group's tip promises no per-site setting the window does not have.
    const QString tip = Find<QGroupBox>(window, u"分组框搜索引擎推送")->toolTip();
    QVERIFY2(tip.contains(Q(u"窗口里没有单独某个站点的推送设置")), qPrintable(tip));
    window->close();
}

QTEST_MAIN(FirstUseTest)
#include "first_use_test.moc"
