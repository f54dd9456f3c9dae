// The service settings window against the fake text services: opening from the main window, the help of
// the registration links, the preview with the window's current values, what closing does to the settings,
// the batch over a folder (outputs, encodings, progress, stop, close) and the configuration copied and pasted.
#include "gui_test_support.h"

#include "gui/common/control_tag.h"
#include "gui/main/main_window.h"
#include "gui/services/service_settings_window.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "services/text_services.h"
#include "support/fake_text_services.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

using kc::gui::ServiceSettingsWindow;
using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// A main window on a fresh settings store, the fake services, and the settings window opened from the
// main window's link.
struct Fixture {
    // A settings store of its own for each fixture, so nothing one test saves reaches another;
    // tests read it back through home.Store() to see what the window wrote.
    kc::test::GuiHome home;
    // The tests tune this fake (answerDelayMs, rewriteDropsPlaceholder) and count the requests it
    // received per path with RequestsTo.
    kc::test::FakeTextServices fake;
    // The settings window is found as a child of this main window, so the window lives no longer
    // than it and there is never a second main window to search.
    std::unique_ptr<kc::gui::MainWindow> main;
    // A QPointer turns null once the window is deleted, which lets the tests check that closing
    // really destroyed it after deferred deletes are processed.
    QPointer<ServiceSettingsWindow> window;

    Fixture()
    {
        // Members are built in declaration order, so the store and the fake already exist when the
        // main window reads its settings here.
        main = std::make_unique<kc::gui::MainWindow>(home.Store());
        // Emitting the signal directly opens the window without any mouse input; the link target
        // is not looked at by the assertions.
        emit Find<QLabel>(main.get(), u"超级链接框接口")->linkActivated(Q(u"#"));
        // Null if the link opened nothing; the first test asserts on this before anything else
        // uses the window.
        window = main->findChild<ServiceSettingsWindow*>();
    }
    // Looks up a control by object name under the settings window only, so a wrong name gives null
    // rather than a control of the main window.
    template <class W> W* Get(const char16_t* name) { return Find<W>(window, name); }
    // Only changes the field on screen; whether the value is saved depends on what the window does
    // later, which the tests then check.
    void Type(const char16_t* name, const char16_t* text) { Get<QLineEdit>(name)->setText(Q(text)); }
    // Only ever checks: for a radio button the group unchecks its siblings, for a check box it
    // turns it on, and clearing must be done with setChecked(false).
    void Choose(const char16_t* name) { Get<QAbstractButton>(name)->setChecked(true); }
    // The batch button's text doubles as the batch's progress caption, which several tests read
    // while a batch runs.
    QPushButton* Batch() { return Get<QPushButton>(u"按钮批量处理"); }
};

// Calls f on every pass of the event loop while a call or a batch lets window events run.
struct EveryPass {
    // A zero-interval timer fires once per pass of the event loop, so f runs only while something
    // processes events, here the event pump installed in init.
    QTimer timer;
    explicit EveryPass(const std::function<void()>& f)
    {
        // The timer is a member, so f stops being called when the EveryPass goes out of scope; f
        // captures test locals by reference and must not outlive them.
        QObject::connect(&timer, &QTimer::timeout, f);
        timer.start(0);
    }
};

// Joins the folder with the native form of a non-ASCII file name so the same name works for
// writing files and for listing them.
std::filesystem::path Named(const std::filesystem::path& folder, const char* utf8)
{
    return folder / kc::text::NativePath(In(utf8));
}

// Directory names of the folder in sorted byte order, so expectations can be written as fixed
// vectors.
std::vector<std::string> FileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a folder that was never created yield an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Byte order puts "中国,人民 (2).txt" before "中国,人民.txt", since a space sorts before a dot; the
    // expected lists follow this order.
    std::sort(names.begin(), names.end());
    return names;
}

// The path text as handed to the dialog hook and as compared with the batch button's tag.
QString Text(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

// Whether an argument of the commands launched holds the text.
bool Mentions(const std::vector<kc::platform::CommandLine>& launched, const std::string& text)
{
    // Returns on the first argument that contains the text as a substring; an empty list of
    // launches gives false.
    for (const kc::platform::CommandLine& command : launched)
        for (const std::string& argument : command)
            if (argument.find(text) != std::string::npos)
                return true;
    return false;
}

} // namespace

// Qt Test runs init before and cleanup after each private slot below.
class ServiceSettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Blocking calls and batches run this pump, so the window's timers and every EveryPass
        // timer fire while a click is still inside the call.
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
        // Clears the Baidu token between tests so no case starts with one left over from an
        // earlier case.
        kc::services::ForgetBaiduToken();
    }
    void cleanup()
    {
        // Both hooks are reset because tests install lambdas that capture locals by reference,
        // which would dangle in the next test.
        kc::platform::SetEventPump({});
        kc::platform::SetLauncher({});
    }

    void opensOnceWithItsControlsAndDefaults();
    void helpShowsAfterAPauseOnTheLinkAndGoesAfterLeaving();
    void previewRunsTheChosenServiceWithTheValuesShown();
    void closingSavesAndReloadsOnlyWhenSomethingChanged();
    void searchEngineSettingsAreTheDefaultsOfEverySite();
    void batchWritesEachSuccessUnderTheServiceInItsEncoding();
    void batchNeverWritesTwoFilesUnderOneName();
    void aPressDuringABatchOnlyStopsIt();
    void closingDuringABatchStopsItAndThenCloses();
    void configurationCopiedIntoAnotherInstallation();
};

void ServiceSettingsWindowTest::opensOnceWithItsControlsAndDefaults()
{
    Fixture f;
    QVERIFY(f.window);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.window->isWindow());
    QCOMPARE(f.window->windowTitle(), Q(u"设置好分词和伪原创接口信息，主界面就能调用"));
    // Its size as made, narrower only where the screen is (the test screen is 800 wide), never below what its
    // contents need.
    QCOMPARE(f.window->height(), 620);
    // An upper bound of 899 leaves room for the frame on an 800-wide screen while the lower bound
    // keeps every control fitting.
    QVERIFY(f.window->width() <= 899 && f.window->width() >= f.window->minimumSizeHint().width());
    // Pressing the other entry while the window is open must bring back that window rather than
    // build another.
    Find<QToolButton>(f.main.get(), u"图片框接口")->click();
    QCOMPARE(f.main->findChildren<ServiceSettingsWindow*>().size(), qsizetype(1));

    // Object name to the caption shown: group boxes are compared by title, every other entry by
    // its button text.
    const struct {
        const char16_t* name;
        const char16_t* caption;
    } captions[] = {
        {u"分组框百度分词", u"百度分词(按词性完整拆分)"},
        {u"分组框讯飞分词", u"讯飞提词(浓缩提取)"},
        {u"分组框5118分词", u"5118提词(浓缩提取，侧重站长)"},
        {u"分组框5118智能原创", u"5118智能原创"},
        {u"分组框5", u"调用预览"},
        {u"单选框百度标题", u"标题"},
        {u"单选框讯飞内容", u"内容"},
        {u"单选框5118标题内容", u"标题内容"},
        {u"选择框失败跳过更新", u"失败跳过更新"},
        {u"选择框同时伪原创标题", u"同时伪原创标题"},
        {u"单选框超出处理", u"超出字数："},
        {u"单选框超出截断", u"截断"},
        {u"单选框超出保留", u"超出部分保留原文"},
        {u"单选框百度分词", u"百度分词"},
        {u"单选框讯飞分词", u"讯飞提词"},
        {u"单选框5118分词", u"5118提词"},
        {u"单选框5118智能原创", u"5118智能原创"},
        {u"按钮粘贴原文", u"粘贴"},
        {u"按钮复制结果", u"复制"},
        {u"按钮开始调用", u"开始调用"},
        {u"按钮批量处理", u" 选择本地目录批量处理.."},
        {u"按钮复制配置", u"复制配置"},
        {u"按钮粘贴配置", u"粘贴配置"},
    };
    for (const auto& c : captions) {
        QWidget* control = f.Get<QWidget>(c.name);
        QVERIFY2(control, qPrintable(Q(c.name)));
        const QString shown = qobject_cast<QGroupBox*>(control) ? qobject_cast<QGroupBox*>(control)->title()
                                                                : qobject_cast<QAbstractButton*>(control)->text();
        QCOMPARE(shown, Q(c.caption));
    }
    // The fresh store has no values, so these are the window's own defaults.
    QCOMPARE(f.Get<QLineEdit>(u"编辑框超出字数")->text(), Q(u"5000"));
    QCOMPARE(f.Get<QLineEdit>(u"编辑框5119智能原创文件过滤")->text(), Q(u"*.txt|*.htm|*.html"));
    for (const char16_t* on : {u"选择框同时伪原创标题", u"单选框超出保留", u"单选框百度标题", u"单选框讯飞标题",
             u"单选框5118标题", u"单选框百度分词"})
        QVERIFY2(f.Get<QAbstractButton>(on)->isChecked(), qPrintable(Q(on)));
    QVERIFY(!f.Get<QCheckBox>(u"选择框失败跳过更新")->isChecked());
    // Defaults as the runs read them from an empty section.
    const kc::services::ServiceSettings settings = f.window->CurrentCredentials().settings;
    // These must match the checked controls above: title rewrite on, 5000 characters, keep the
    // excess unrewritten.
    QVERIFY(settings.rewrite.rewriteTitle);
    QCOMPARE(settings.rewrite.lengthLimit, 5000);
    QCOMPARE(settings.rewrite.overLength, int(kc::services::kKeepRestUnrewritten));
    // Every credential and preview title field starts empty on a fresh store.
    for (const char16_t* edit : {u"编辑框百度分词APPID", u"编辑框百度分词APIKey", u"编辑框百度分词SecretKey",
             u"编辑框讯飞分词APPID", u"编辑框讯飞分词APIKey", u"编辑框5118分词APIKey", u"编辑框5118智能原创APIKey",
             u"编辑框原始标题", u"编辑框结果标题"})
        QVERIFY2(f.Get<QLineEdit>(edit)->text().isEmpty(), qPrintable(Q(edit)));
    // Looked up by type, so a body field of any other widget type would come back null here.
    QVERIFY(f.Get<QPlainTextEdit>(u"编辑框原文内容"));
    QVERIFY(f.Get<QPlainTextEdit>(u"编辑框结果内容"));
}

void ServiceSettingsWindowTest::helpShowsAfterAPauseOnTheLinkAndGoesAfterLeaving()
{
    Fixture f;
    auto* link = f.Get<QLabel>(u"超级链接框讯飞分词");
    auto* help = f.Get<QLabel>(u"标签讯飞分词");
    QVERIFY(link && help);
    QVERIFY(link->isVisible());
    QVERIFY(!help->isVisible());
    QVERIFY(
        help->text().startsWith(Q(u"注册后进入'控制台' - '自然语言处理' - '关键词提取'\n开通后可看到APPID和APIKey。")));

    // Started before the enter event so the elapsed time covers the whole delay before the help
    // appears.
    QElapsedTimer clock;
    clock.start();
    // A synthetic enter event sent straight to the link; no real mouse or cursor position is
    // involved.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(link, &enter);
    // Not shown at once: the help waits for the pause measured below.
    QVERIFY(!help->isVisible());
    // QTRY polls while processing events, so the window's timer can fire; 3000 ms only bounds the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), 3000);
    QVERIFY(clock.elapsed() >= 500);
    // Inside its group, below the link, over the group's controls.
    QCOMPARE(help->parentWidget(), f.Get<QWidget>(u"分组框讯飞分词"));
    QVERIFY(help->geometry().top() > link->geometry().bottom());
    // Only the help of the link that was entered shows; the other groups keep theirs hidden.
    QVERIFY(!f.Get<QLabel>(u"标签百度分词")->isVisible());

    // It stays while the mouse rests on the link, and goes about a second after the mouse has left.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    // Timing restarts at the leave, so the check below measures only the delay before hiding.
    clock.restart();
    QVERIFY(help->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!help->isVisible(), 3000);
    QVERIFY(clock.elapsed() >= 900);
}

void ServiceSettingsWindowTest::previewRunsTheChosenServiceWithTheValuesShown()
{
    // One case per service: what is typed and chosen, the request path and one header expected,
    // and the results shown.
    const struct Case {
        const char* what;
        const char16_t* service;
        std::vector<std::pair<const char16_t*, const char16_t*>> values; // typed, never saved
        std::vector<const char16_t*> choices; // radio and check buttons set
        std::vector<const char16_t*> cleared; // check buttons cleared
        const char* path;
        std::pair<const char*, const char*> header; // a header the request carries
        const char16_t* title;
        const char16_t* body;
    } cases[] = {
        {"baidu, title and body", u"单选框百度分词",
            {{u"编辑框百度分词APPID", u"app"}, {u"编辑框百度分词APIKey", u"bk"}, {u"编辑框百度分词SecretKey", u"bs"}},
            {u"单选框百度标题内容"}, {}, "/rpc/2.0/nlp/v1/lexer", {"Content-Type", "application/json"}, u"标题",
            u"第一行好\n第二行"},
        {"iflytek, body", u"单选框讯飞分词", {{u"编辑框讯飞分词APPID", u"xf"}, {u"编辑框讯飞分词APIKey", u"ik"}},
            {u"单选框讯飞内容"}, {}, "/v1/ke", {"X-Appid", "xf"}, u"标题", u"中国,人民"},
        {"iflytek, a wrong key shows the answer", u"单选框讯飞分词",
            {{u"编辑框讯飞分词APPID", u"xf"}, {u"编辑框讯飞分词APIKey", u"wrong"}}, {u"单选框讯飞内容"}, {}, "/v1/ke",
            {"X-Appid", "xf"}, u"标题",
            u"{\"code\":\"10105\",\"data\":\"\",\"desc\":\"illegal access|illegal client_ip\",\"sid\":\"s1\"}"},
        {"5118 core words, title", u"单选框5118分词", {{u"编辑框5118分词APIKey", u"k5118"}}, {u"单选框5118标题"}, {},
            "/coreword", {"Authorization", "k5118"}, u"核心,词语", u"<p>第一行，好！</p>\n第二行"},
        {"5118 rewrite, body only, cut at 4", u"单选框5118智能原创",
            {{u"编辑框5118智能原创APIKey", u"k5118"}, {u"编辑框超出字数", u"4"}}, {u"单选框超出截断"},
            {u"选择框同时伪原创标题"}, "/wyc/akey", {"Authorization", "k5118"}, u"标题", u"改<p>第"},
    };
    // A fresh fixture per case, so no typed value or chosen button carries over into the next
    // case.
    for (const Case& c : cases) {
        Fixture f;
        // Slow enough for the window to show its waiting caption.
        f.fake.answerDelayMs = 30;
        // Choosing the service first; the per-case values and buttons are set afterwards and are
        // what the preview reads.
        f.Choose(c.service);
        for (const auto& [name, value] : c.values)
            f.Type(name, value);
        for (const char16_t* name : c.choices)
            f.Choose(name);
        for (const char16_t* name : c.cleared)
            f.Get<QAbstractButton>(name)->setChecked(false);
        // The same title and body go into every case; for the 5118 rewrite with a limit of 4 and
        // cutting, the body sent is "<p>第" and the expected result "改<p>第" is that with the fake's
        // change in front, while the title stays as typed because title rewrite is cleared.
        f.Type(u"编辑框原始标题", u"标题");
        f.Get<QPlainTextEdit>(u"编辑框原文内容")->setPlainText(Q(u"<p>第一行，好！</p>\n第二行"));

        // While the call waits the button says so, and a second press starts nothing.
        auto* start = f.Get<QPushButton>(u"按钮开始调用");
        QString duringCall;
        // Records the caption the first time it differs from the idle one and presses again at
        // that moment, inside the running call.
        EveryPass pass([&] {
            if (duringCall.isEmpty() && start->text() != Q(u"开始调用")) {
                duringCall = start->text();
                start->click();
            }
        });
        // Returns only after the call ends, because the event pump keeps the loop running during
        // it; the caption is idle again by then.
        start->click();
        QVERIFY2(duringCall == Q(u"正在调用"), c.what);
        QCOMPARE(start->text(), Q(u"开始调用"));
        const std::vector<kc::test::RecordedRequest> requests = f.fake.RequestsTo(c.path);
        // Exactly one request proves the press made during the call started nothing.
        QVERIFY2(requests.size() == 1, c.what);
        // rfind at position 0 is a prefix test, so a header value with more after it, such as a
        // charset, still matches.
        QVERIFY2(requests[0].Header(c.header.first).rfind(c.header.second, 0) == 0, c.what);
        QVERIFY2(f.Get<QLineEdit>(u"编辑框结果标题")->text() == Q(c.title), c.what);
        QVERIFY2(f.Get<QPlainTextEdit>(u"编辑框结果内容")->toPlainText() == Q(c.body),
            qPrintable(f.Get<QPlainTextEdit>(u"编辑框结果内容")->toPlainText()));
        // Nothing of it was saved.
        f.home.Store().SelectSection(In("外调接口"));
        // The default "none" comes back because the preview wrote nothing to the section, not even
        // the limit typed in the last case.
        QVERIFY2(f.home.Store().ReadText(In("编辑框超出字数"), "none") == "none", c.what);
    }
}

void ServiceSettingsWindowTest::closingSavesAndReloadsOnlyWhenSomethingChanged()
{
    Fixture f;
    // Settings the runs hold that no store has: only a reload would replace them.
    kc::services::ServiceSettings held;
    // A key no store holds: if closing reloaded the settings, this value would be replaced.
    held.rewrite.apiKey = "held";
    f.main->Rewriter().Set(held);
    // Cleared first so the check after closing shows that an unchanged window does not set it.
    f.main->SettingsDirty() = false;
    f.window->close();
    QVERIFY(!f.main->SettingsDirty());
    QCOMPARE(f.main->Rewriter().Get().rewrite.apiKey, std::string("held"));
    // Processing deferred deletes must destroy the window, so closing schedules its deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.window);

    // The tool button opens a new window, found again because the old pointer is now null.
    Find<QToolButton>(f.main.get(), u"图片框接口")->click();
    f.window = f.main->findChild<ServiceSettingsWindow*>();
    f.Type(u"编辑框5118智能原创APIKey", u"新的key");
    f.Type(u"编辑框超出字数", u"800");
    f.Choose(u"选择框失败跳过更新");
    f.Choose(u"单选框超出截断");
    f.window->close();
    // Changed values: closing sets the dirty flag and reloads the runs' settings, including the
    // host's skip-on-failure option.
    QVERIFY(f.main->SettingsDirty());
    const kc::services::ServiceSettings now = f.main->Rewriter().Get();
    QCOMPARE(now.rewrite.apiKey, In("新的key"));
    QCOMPARE(now.rewrite.lengthLimit, 800);
    QCOMPARE(now.rewrite.overLength, int(kc::services::kCutToLimit));
    QVERIFY(now.skipOnFailure);
    QVERIFY(f.main->Host().Options().skipOnRewriteFailure);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened again, the window shows what was saved.
    emit Find<QLabel>(f.main.get(), u"超级链接框接口")->linkActivated(Q(u"#"));
    f.window = f.main->findChild<ServiceSettingsWindow*>();
    QCOMPARE(f.Get<QLineEdit>(u"编辑框5118智能原创APIKey")->text(), Q(u"新的key"));
    QVERIFY(f.Get<QRadioButton>(u"单选框超出截断")->isChecked());
}

void ServiceSettingsWindowTest::searchEngineSettingsAreTheDefaultsOfEverySite()
{
    Fixture f;
    // Looked up with findChild directly, so the test fails here if the group is absent instead of
    // on a later null.
    QVERIFY(f.window->findChild<QGroupBox*>(Q(u"分组框搜索引擎推送")));
    f.Choose(u"选择框更新站点地图");
    f.Choose(u"选择框百度推送");
    f.Type(u"编辑框百度推送Token", u"tok");
    f.Choose(u"选择框IndexNow推送");
    f.Type(u"编辑框IndexNowKey", u"key-12345678");
    f.Type(u"编辑框IndexNow接口", u"https://indexnow.example/indexnow");
    f.window->close();
    // Read straight from the store, so these values prove that closing wrote them.
    const kc::services::SearchPushDefaults saved = kc::services::LoadSearchPushDefaults(f.home.Store());
    QVERIFY(saved.rebuildSitemap);
    QVERIFY(saved.baiduPush);
    QCOMPARE(saved.baiduToken, std::string("tok"));
    QVERIFY(saved.indexNow);
    QCOMPARE(saved.indexNowKey, std::string("key-12345678"));
    QCOMPARE(saved.indexNowEndpoint, std::string("https://indexnow.example/indexnow"));
    // Kept as the control-state rules keep check boxes: "真".
    f.home.Store().SelectSection(In("外调接口"));
    QCOMPARE(f.home.Store().GetValue(In("外调接口"), In("选择框百度推送")), In("真"));
}

void ServiceSettingsWindowTest::batchWritesEachSuccessUnderTheServiceInItsEncoding()
{
    Fixture f;
    kc::test::TempDir dir;
    // Saved without a mark in the encoding the variable names; the output must come back byte for
    // byte, proving the batch writes each file in the encoding it read.
    const std::string gbk = In("这是一篇用国标码保存的文章，内容足够长，可以认出它的编码。");
    // Starts with the UTF-8 mark bytes, which must also survive into the output.
    const std::string utf8WithMark = "\xEF\xBB\xBF" + std::string("这篇文章用带标记的UTF-8保存。");
    kc::test::WriteFileBytes(Named(dir.Path(), "甲.txt"), gbk);
    kc::test::WriteFileBytes(Named(dir.Path(), "乙.txt"), utf8WithMark);
    // Its tag's placeholder comes back dropped: the rewrite of this file fails.
    kc::test::WriteFileBytes(Named(dir.Path(), "丙.htm"), In("<p>丙的正文</p>"));
    // Outside the filter "*.txt|*.htm|*.html", so the batch counts 3 files, not 4.
    kc::test::WriteFileBytes(Named(dir.Path(), "丁.doc"), In("不在过滤之内"));
    f.fake.rewriteDropsPlaceholder = true;
    f.Choose(u"单选框5118智能原创");
    f.Type(u"编辑框5118智能原创APIKey", u"k5118");

    // The captions the batch shows between files.
    std::vector<QString> captions;
    // Collects each non-idle caption once per change, in order, so progress can be checked after
    // the blocking click.
    EveryPass pass([&] {
        const QString now = f.Batch()->text();
        if (now != ServiceSettingsWindow::BatchIdleCaption() && (captions.empty() || captions.back() != now))
            captions.push_back(now);
    });
    std::vector<kc::platform::CommandLine> launched;
    // Records the commands instead of starting anything, so the Yes answer can be checked without
    // opening a file manager.
    kc::platform::SetLauncher([&](const std::vector<kc::platform::CommandLine>& runs) { launched = runs; });
    // The queued folder and answer are taken in order by the batch's dialog and its closing
    // question.
    kc::gui::hooks::PushDialogResult(Text(dir.Path()));
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Yes);
    f.Batch()->click();

    // Each prompt is recorded with the initial folder after "|": empty now, the folder from the
    // first batch at the second press below.
    QCOMPARE(kc::gui::hooks::TakeDialogs(), std::vector<QString>{Q(u"选择文章所在文件夹：|")});
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].text, Q(u"批量处理完成！是否立即打开保存目录？"));
    QVERIFY(asked[0].buttons == kc::gui::Buttons::YesNo);
    // 3 files in all, and "(3:3) 已成功 2 篇" reads as 3 of 3 handled with 2 successes, the htm file
    // failing.
    QVERIFY(captions.size() >= 3);
    QCOMPARE(captions.front(), Q(u" 总共 3 篇文章，请稍候.."));
    QCOMPARE(captions.back(), Q(u" (3:3) 已成功 2 篇"));
    QCOMPARE(f.Batch()->text(), Q(u" 选择本地目录批量处理.."));
    // The chosen folder is kept as the button's tag and offered as the initial folder next time.
    QCOMPARE(kc::gui::Tag(f.Batch()), Text(dir.Path()));
    // The last file handled is in the result boxes, as the failed rewrite left it.
    QCOMPARE(f.Get<QLineEdit>(u"编辑框结果标题")->text(), Q(u"丙"));
    QCOMPARE(f.Get<QPlainTextEdit>(u"编辑框结果内容")->toPlainText(), Q(u"<p>丙的正文</p>"));

    // Successes go into a subfolder named after the service, each file prefixed with "改"; the
    // failed file writes nothing.
    const std::filesystem::path out = Named(dir.Path(), "5118智能原创");
    const std::vector<std::string> expected = {"改乙.txt", "改甲.txt"};
    QCOMPARE(FileNames(out), expected);
    QCOMPARE(kc::test::ReadFileBytes(Named(out, "改甲.txt")), gbk);
    QCOMPARE(kc::test::ReadFileBytes(Named(out, "改乙.txt")), utf8WithMark);
    // Yes shows the last file written in the file manager.
    QVERIFY(Mentions(launched, "/%E6%94%B9%E4%B9%99.txt") || Mentions(launched, "/改乙.txt"));
    // The queued Yes was used by the closing question.
    QCOMPARE(kc::gui::hooks::PendingAnswers(), 0);

    // Cancelled at the folder: nothing runs, the folder is kept.
    f.Batch()->click();
    QCOMPARE(kc::gui::hooks::TakeDialogs(), std::vector<QString>{Q(u"选择文章所在文件夹：|") + Text(dir.Path())});
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    // Still only the first batch's three requests: the cancelled press sent none.
    QCOMPARE(f.fake.RequestsTo("/wyc/akey").size(), size_t(3));
}

void ServiceSettingsWindowTest::batchNeverWritesTwoFilesUnderOneName()
{
    Fixture f;
    kc::test::TempDir dir;
    for (const char* name : {"一.txt", "二.txt", "三.txt"})
        kc::test::WriteFileBytes(Named(dir.Path(), name), In("今天的新闻"));
    // Every title becomes the same keywords.
    f.Choose(u"单选框讯飞分词");
    f.Type(u"编辑框讯飞分词APIKey", u"ik");
    kc::gui::hooks::PushDialogResult(Text(dir.Path()));
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    f.Batch()->click();
    // The first output keeps the plain name and later ones get " (2)" and " (3)"; which source
    // becomes which is not checked.
    const std::vector<std::string> expected = {"中国,人民 (2).txt", "中国,人民 (3).txt", "中国,人民.txt"};
    QCOMPARE(FileNames(Named(dir.Path(), "讯飞分词")), expected);

    // A second batch over the same folder writes the same names again, over the first batch's files.
    kc::gui::hooks::PushDialogResult(Text(dir.Path()));
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    f.Batch()->click();
    QCOMPARE(FileNames(Named(dir.Path(), "讯飞分词")), expected);
}

void ServiceSettingsWindowTest::aPressDuringABatchOnlyStopsIt()
{
    Fixture f;
    kc::test::TempDir dir;
    // Five files, so a stop after the first leaves four unhandled.
    for (int k = 1; k <= 5; ++k)
        kc::test::WriteFileBytes(dir.File(std::to_string(k) + ".txt"), In("正文"));
    f.Choose(u"单选框5118智能原创");
    f.Type(u"编辑框5118智能原创APIKey", u"k5118");
    QString afterPress;
    EveryPass pass([&] {
        // The caption after the first file has been written, one success out of five.
        if (afterPress.isEmpty() && f.Batch()->text() == Q(u" (5:1) 已成功 1 篇")) {
            // The request count below shows this preview press sends nothing while the batch runs.
            f.Get<QPushButton>(u"按钮开始调用")->click(); // no preview inside the batch
            // No folder is queued, so this press can only stop the batch; the caption read right
            // after shows the stopping state.
            f.Batch()->click();
            afterPress = f.Batch()->text();
        }
    });
    std::vector<kc::platform::CommandLine> launched;
    kc::platform::SetLauncher([&](const std::vector<kc::platform::CommandLine>& runs) { launched = runs; });
    kc::gui::hooks::PushDialogResult(Text(dir.Path()));
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    f.Batch()->click();
    QCOMPARE(afterPress, Q(u" 正在停止中，请稍候.."));
    // One request and one output: the stop took effect before the second file.
    QCOMPARE(f.fake.RequestsTo("/wyc/akey").size(), size_t(1));
    QCOMPARE(FileNames(Named(dir.Path(), "5118智能原创")), std::vector<std::string>{"改1.txt"});
    // The closing question is still asked after a stop and is answered by the queued No.
    QCOMPARE(kc::gui::hooks::TakeMessages().size(), size_t(1));
    QVERIFY(launched.empty()); // answered No
    QCOMPARE(f.Batch()->text(), Q(u" 选择本地目录批量处理.."));
    QCOMPARE(f.Get<QPushButton>(u"按钮开始调用")->text(), Q(u"开始调用"));
}

void ServiceSettingsWindowTest::closingDuringABatchStopsItAndThenCloses()
{
    Fixture f;
    kc::test::TempDir dir;
    for (int k = 1; k <= 3; ++k)
        kc::test::WriteFileBytes(dir.File(std::to_string(k) + ".txt"), In("正文"));
    f.Choose(u"单选框5118智能原创");
    f.Type(u"编辑框5118智能原创APIKey", u"k5118");
    bool hiddenAfterClose = false;
    EveryPass pass([&] {
        // Guarded because the pointer turns null once the window is deleted.
        if (f.window && f.window->isVisible() && f.Batch()->text().startsWith(Q(u" (3:1)"))) {
            f.window->close();
            // Closing during the batch hides the window at once but keeps it alive until the batch
            // returns.
            hiddenAfterClose = f.window && !f.window->isVisible();
        }
    });
    // No answer is queued since a closed window asks no question.
    f.main->SettingsDirty() = false;
    kc::gui::hooks::PushDialogResult(Text(dir.Path()));
    f.Batch()->click();
    QVERIFY(hiddenAfterClose);
    QCOMPARE(f.fake.RequestsTo("/wyc/akey").size(), size_t(1));
    QVERIFY(kc::gui::hooks::TakeMessages().empty()); // no question for a closed window
    // Closed once the batch had returned: saved, and the changed key reached the runs.
    QVERIFY(f.main->SettingsDirty());
    QCOMPARE(f.main->Rewriter().Get().rewrite.apiKey, std::string("k5118"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!f.window);
}

void ServiceSettingsWindowTest::configurationCopiedIntoAnotherInstallation()
{
    // Declared outside the block so they outlive the first fixture and its window.
    kc::services::ServiceCredentials copied;
    kc::services::TextService service{};
    {
        // The first installation is destroyed before the second is built; only the clipboard links
        // them.
        Fixture f;
        f.Type(u"编辑框百度分词APPID", u"百度应用");
        f.Type(u"编辑框百度分词APIKey", u"bk");
        f.Type(u"编辑框百度分词SecretKey", u"bs");
        f.Choose(u"单选框百度内容");
        f.Type(u"编辑框讯飞分词APPID", u"xf");
        f.Type(u"编辑框讯飞分词APIKey", u"ik");
        f.Choose(u"单选框讯飞标题内容");
        f.Type(u"编辑框5118分词APIKey", u"core");
        f.Type(u"编辑框5118智能原创APIKey", u"rewrite");
        f.Choose(u"选择框失败跳过更新");
        f.Get<QCheckBox>(u"选择框同时伪原创标题")->setChecked(false);
        f.Choose(u"单选框超出处理");
        f.Type(u"编辑框超出字数", u"1200");
        f.Choose(u"单选框5118分词");
        f.Get<QPlainTextEdit>(u"编辑框原文内容")->setPlainText(Q(u"两行\n正文"));
        // Writes the whole configuration, including the chosen service and the preview body, to
        // the clipboard.
        f.Get<QPushButton>(u"按钮复制配置")->click();
        copied = f.window->CurrentCredentials();
        service = f.window->CurrentService();
    }
    Fixture other;
    // Kept aside because the next step overwrites the clipboard.
    const QString snapshot = QGuiApplication::clipboard()->text();
    QVERIFY(!snapshot.isEmpty());

    // Text that is no configuration of this window changes nothing.
    QGuiApplication::clipboard()->setText(Q(u"随便一段文字"));
    other.Get<QPushButton>(u"按钮粘贴配置")->click();
    // Unrecognised text shows one message and fills in nothing.
    QCOMPARE(kc::gui::hooks::TakeMessages().size(), size_t(1));
    QVERIFY(other.Get<QLineEdit>(u"编辑框百度分词APPID")->text().isEmpty());

    QGuiApplication::clipboard()->setText(snapshot);
    other.Get<QPushButton>(u"按钮粘贴配置")->click();
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    const kc::services::ServiceCredentials pasted = other.window->CurrentCredentials();
    QCOMPARE(pasted.baiduAppId, copied.baiduAppId);
    QCOMPARE(pasted.baiduApiKey, copied.baiduApiKey);
    QCOMPARE(pasted.baiduSecretKey, copied.baiduSecretKey);
    // Targets follow the radio buttons chosen above: Baidu body, iflytek title and body.
    QCOMPARE(pasted.baiduTarget, int(kc::services::kTargetBody));
    QCOMPARE(pasted.iflytekAppId, copied.iflytekAppId);
    QCOMPARE(pasted.iflytekApiKey, copied.iflytekApiKey);
    QCOMPARE(pasted.iflytekTarget, int(kc::services::kTargetBoth));
    QCOMPARE(pasted.coreWordsApiKey, copied.coreWordsApiKey);
    QCOMPARE(pasted.coreWordsTarget, copied.coreWordsTarget);
    QCOMPARE(pasted.settings.rewrite.apiKey, copied.settings.rewrite.apiKey);
    QCOMPARE(pasted.settings.rewrite.rewriteTitle, false);
    QCOMPARE(pasted.settings.rewrite.lengthLimit, 1200);
    // Send whole corresponds to the over-length option chosen above instead of cutting or keeping.
    QCOMPARE(pasted.settings.rewrite.overLength, int(kc::services::kSendWhole));
    QCOMPARE(pasted.settings.skipOnFailure, true);
    // The chosen service and the preview body travel with the configuration too.
    QVERIFY(other.window->CurrentService() == service);
    QCOMPARE(other.Get<QPlainTextEdit>(u"编辑框原文内容")->toPlainText(), Q(u"两行\n正文"));
}

// Creates the application the widgets need; the moc include is required because Q_OBJECT is
// declared in this source file.
QTEST_MAIN(ServiceSettingsWindowTest)
#include "service_settings_window_test.moc"
