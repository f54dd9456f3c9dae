// The random text generator window: groups by the controls' counts and kinds, runs made in slices that the
// running button stops at once, the bounds, and the options and counts kept in the settings file.
#include "gui_test_support.h"

#include "gui/tools/random_text_window.h"
#include "platform/event_pump.h"
#include "tools/hanzi_tables.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <set>

using kc::gui::RandomTextWindow;
using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// home is declared before window, so it is constructed first and home.Store() is ready when window
// is built from it.
struct Window {
    kc::test::GuiHome home;
    RandomTextWindow window{home.Store(), nullptr};

    // Takes the two length bounds and the group count as text, so negative, reversed and
    // non-numeric entries can be typed in just as a user would.
    void Counts(const char16_t* low, const char16_t* high, const char16_t* groups)
    {
        Find<QLineEdit>(&window, u"编辑框字数1")->setText(Q(low));
        Find<QLineEdit>(&window, u"编辑框字数2")->setText(Q(high));
        Find<QLineEdit>(&window, u"编辑框组数")->setText(Q(groups));
    }
    void Check(const char16_t* name, bool checked) { Find<QCheckBox>(&window, name)->setChecked(checked); }
    QPushButton* Button(const char16_t* name) { return Find<QPushButton>(&window, name); }
    // Presses a generate button and lets the run go to its end.
    bool Generate(const char16_t* name)
    {
        Button(name)->click();
        // The click returns while the run is still going in slices. qWaitFor keeps processing
        // events until IsRunning is false, or gives false after 60000 ms.
        return QTest::qWaitFor([&] { return !window.IsRunning(); }, 60000);
    }
    QStringList Groups()
    {
        const QString text = Find<QPlainTextEdit>(&window, u"编辑框结果")->toPlainText();
        // Empty text yields no groups, because splitting an empty QString would give one empty
        // entry.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
};

// True when every character of group appears in allowed, which includes an empty group.
bool AllOf(const QString& group, const QString& allowed)
{
    for (QChar c : group)
        if (!allowed.contains(c))
            return false;
    return true;
}

const QString kDigits = QStringLiteral("0123456789");
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");

} // namespace

class RandomTextWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { kc::gui::hooks::Intercept(true); }
    // Besides interception, any event pump set through kc::platform::SetEventPump is cleared so it
    // does not reach the next test.
    void cleanup()
    {
        kc::gui::hooks::Intercept(false);
        kc::platform::SetEventPump({});
    }

    void groupsFollowTheCountsAndKinds();
    void chineseGroupsComeFromTheChosenTable();
    void stopEndsTheRunAndShowsWhatWasMade();
    void aLargeRunComesWholeInSlices();
    void hugeCountsAreBoundedWithAMessage();
    void keepsOptionsAndCountsInTheSettingsFile();
};

void RandomTextWindowTest::groupsFollowTheCountsAndKinds()
{
    Window w;
    QCOMPARE(w.window.windowTitle(), Q(u"随机文本生成器"));
    struct Case {
        const char16_t* low;
        const char16_t* high;
        const char16_t* groups;
        bool digits, lower, upper, fullWidth;
        int lines, shortest, longest;
        QString allowed;
    };
    // Traced rows: bounds 5 and 3 act as 3 to 5. Bounds 0 and 0, or negative bounds, give groups
    // of 8. With no kind checked, capital letters are used. Lower and upper letters with
    // full-width on yield full-width letters only. A group count of 0 or "abc" produces no lines.
    const Case cases[] = {
        {u"3", u"5", u"100", true, true, false, false, 100, 3, 5, kDigits + kLower},
        {u"5", u"3", u"100", true, true, false, false, 100, 3, 5, kDigits + kLower},
        {u"0", u"0", u"10", false, false, false, false, 10, 8, 8, kUpper},
        {u"-2", u"-7", u"10", true, false, false, false, 10, 8, 8, kDigits},
        {u"4", u"4", u"10", false, true, true, true, 10, 4, 4,
            Q(u"ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹ"
              u"Ｚ")},
        {u"3", u"5", u"0", true, true, true, false, 0, 0, 0, kDigits},
        {u"3", u"5", u"abc", true, true, true, false, 0, 0, 0, kDigits},
    };
    for (const Case& c : cases) {
        w.Counts(c.low, c.high, c.groups);
        w.Check(u"选择框有数字", c.digits);
        w.Check(u"选择框有小字母", c.lower);
        w.Check(u"选择框有大字母", c.upper);
        w.Check(u"选择框转为全角", c.fullWidth);
        QVERIFY(w.Generate(u"按钮生成数母"));
        const QStringList groups = w.Groups();
        QCOMPARE(groups.size(), qsizetype(c.lines));
        for (const QString& group : groups) {
            QVERIFY2(group.size() >= c.shortest && group.size() <= c.longest, qPrintable(group));
            QVERIFY2(AllOf(group, c.allowed), qPrintable(group));
        }
    }
    // None of these inputs raised a message.
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    QGuiApplication::clipboard()->clear();
    w.Counts(u"3", u"3", u"2");
    QVERIFY(w.Generate(u"按钮生成数母"));
    w.Button(u"按钮复制结果")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), Find<QPlainTextEdit>(&w.window, u"编辑框结果")->toPlainText());
}

void RandomTextWindowTest::chineseGroupsComeFromTheChosenTable()
{
    Window w;
    // Each radio selects table 0, 1 or 2, Table() reports the choice, and every group must be
    // drawn only from HanziTable of that index.
    const std::pair<const char16_t*, int> tables[]
        = {{u"单选框最常用", 0}, {u"单选框一般常用", 1}, {u"单选框次要常用", 2}};
    for (const auto& [radio, table] : tables) {
        Find<QRadioButton>(&w.window, radio)->click();
        QCOMPARE(w.window.Table(), table);
        const QString chars = kc::gui::ToQString(kc::tools::HanziTable(table));
        w.Counts(u"2", u"6", u"50");
        QVERIFY(w.Generate(u"按钮生成汉字"));
        const QStringList groups = w.Groups();
        QCOMPARE(groups.size(), qsizetype(50));
        for (const QString& group : groups) {
            QVERIFY(group.size() >= 2 && group.size() <= 6);
            QVERIFY2(AllOf(group, chars), qPrintable(group));
        }
    }
    // Traditional forms of the most frequent characters: 国 comes out as 國, never as 国.
    Find<QRadioButton>(&w.window, u"单选框最常用")->click();
    w.Check(u"选择框转为繁体", true);
    // Twenty groups of 1000 characters give 20000 characters, enough for 國 to appear among the
    // most frequent ones.
    w.Counts(u"1000", u"1000", u"20");
    QVERIFY(w.Generate(u"按钮生成汉字"));
    const QString text = Find<QPlainTextEdit>(&w.window, u"编辑框结果")->toPlainText();
    QVERIFY(text.contains(Q(u"國")));
    QVERIFY(!text.contains(Q(u"国")));
}

void RandomTextWindowTest::stopEndsTheRunAndShowsWhatWasMade()
{
    Window w;
    // Two billion groups, so the run cannot end on its own before it is stopped.
    w.Counts(u"3", u"5", u"2000000000");
    auto* hanzi = w.Button(u"按钮生成汉字");
    // The press returns with the run going: the window handles its events between slices.
    hanzi->click();
    QVERIFY(w.window.IsRunning());
    // While running, the pressed button reads as a stop button and the other generate button is
    // disabled.
    QCOMPARE(hanzi->text(), Q(u"点我停止生成"));
    QVERIFY(!w.Button(u"按钮生成数母")->isEnabled());
    // Waits until over 5000 groups are shown, so the stop lands in the middle of the run.
    QVERIFY(QTest::qWaitFor([&] { return w.Groups().size() > 5000; }, 60000));
    // Two clicks that queued up while it ran: the first stops it, the second finds it stopping and starts
    // nothing.
    for (int k = 0; k < 2; ++k) {
        // Posted mouse events queue up like real presses and are delivered only when the window
        // handles events between slices, unlike click(), which would act at once.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPointF at(hanzi->rect().center());
            QCoreApplication::postEvent(hanzi,
                new QMouseEvent(type, at, hanzi->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return !w.window.IsRunning(); }, 60000));
    // The extra processEvents delivers the second queued press. IsRunning staying false afterwards
    // shows that this press started nothing new.
    QCoreApplication::processEvents();
    QVERIFY(!w.window.IsRunning());
    QCOMPARE(hanzi->text(), Q(u"生成随机汉字"));
    QVERIFY(w.Button(u"按钮生成数母")->isEnabled());
    const QStringList groups = w.Groups();
    // The partial result keeps what was made, and the last line is at least 3 long, so the result
    // does not end on a cut-off group.
    QVERIFY(groups.size() > 5000);
    QVERIFY(groups.size() < 2000000);
    QVERIFY(groups.back().size() >= 3);
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
}

void RandomTextWindowTest::aLargeRunComesWholeInSlices()
{
    Window w;
    w.Counts(u"3", u"5", u"200000");
    w.Button(u"按钮生成数母")->click();
    QVERIFY(w.window.IsRunning());
    // Shown as it is made, the box not open to typing meanwhile.
    QVERIFY(Find<QPlainTextEdit>(&w.window, u"编辑框结果")->isReadOnly());
    // Just after the press, only part of the 200000 groups is shown and the result box is
    // read-only. When the run ends, all 200000 are present and the box is editable again.
    QVERIFY(w.Groups().size() < 200000);
    QVERIFY(QTest::qWaitFor([&] { return !w.window.IsRunning(); }, 60000));
    const QStringList groups = w.Groups();
    QCOMPARE(groups.size(), qsizetype(200000));
    for (const QString& group : groups)
        QVERIFY(group.size() >= 3 && group.size() <= 5);
    QVERIFY(!Find<QPlainTextEdit>(&w.window, u"编辑框结果")->isReadOnly());
}

void RandomTextWindowTest::hugeCountsAreBoundedWithAMessage()
{
    Window w;
    // A length of 1000000000 is cut to 1000 per group, with exactly one message saying so.
    w.Counts(u"1000000000", u"1000000000", u"5");
    QVERIFY(w.Generate(u"按钮生成数母"));
    const QStringList groups = w.Groups();
    QCOMPARE(groups.size(), qsizetype(5));
    QCOMPARE(groups.front().size(), qsizetype(1000));
    std::vector<kc::gui::MessageRequest> messages = kc::gui::hooks::TakeMessages();
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(messages[0].text, Q(u"每组最多 1000 个字，更大的字数按 1000 个生成。"));

    // A billion groups of 1000 characters run into the 16 MB result cap. One message reports it,
    // and fewer than 20000 groups are made.
    w.Counts(u"1000", u"1000", u"1000000000");
    QVERIFY(w.Generate(u"按钮生成数母"));
    messages = kc::gui::hooks::TakeMessages();
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].text.startsWith(Q(u"结果已达上限 16 MB，只生成了前 ")), qPrintable(messages[0].text));
    QVERIFY(w.Groups().size() < 20000);
}

void RandomTextWindowTest::keepsOptionsAndCountsInTheSettingsFile()
{
    kc::test::GuiHome home;
    const std::string section = In("随机文本生成器");
    kc::config::ConfigStore& store = home.Store();
    store.SelectSection(section);
    store.WriteBool(In("选择框有大字母"), true);
    store.WriteBool(In("单选框次要常用"), true);
    // Counts are stored as text under 字数1, 字数2 and 组数, without the edit box prefix. The unstored
    // counts load as 3 and 100.
    store.WriteText(In("字数2"), "9");

    auto* window = new RandomTextWindow(store, nullptr);
    QPointer<RandomTextWindow> alive(window);
    QVERIFY(Find<QCheckBox>(window, u"选择框有大字母")->isChecked());
    QVERIFY(Find<QRadioButton>(window, u"单选框次要常用")->isChecked());
    QCOMPARE(Find<QLineEdit>(window, u"编辑框字数1")->text(), Q(u"3"));
    QCOMPARE(Find<QLineEdit>(window, u"编辑框字数2")->text(), Q(u"9"));
    QCOMPARE(Find<QLineEdit>(window, u"编辑框组数")->text(), Q(u"100"));

    Find<QCheckBox>(window, u"选择框转为繁体")->click();
    Find<QRadioButton>(window, u"单选框一般常用")->click();
    Find<QLineEdit>(window, u"编辑框组数")->setText(Q(u"7"));
    window->show();
    QVERIFY(window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());

    kc::config::ConfigStore disk;
    disk.Open(home.SettingsPath(), kc::config::OpenMode::InMemory);
    // After closing, every option is written, including 转为全角 as 假 though it was never stored
    // before. The count 7 goes under 组数, while the result box and the edit box name are never
    // keys.
    const std::pair<const char*, const char*> expected[]
        = {{"选择框有数字", "真"}, {"选择框有小字母", "真"}, {"选择框有大字母", "真"}, {"选择框转为全角", "假"},
            {"选择框转为繁体", "真"}, {"单选框最常用", "假"}, {"单选框一般常用", "真"}, {"单选框次要常用", "假"},
            {"字数1", "3"}, {"字数2", "9"}, {"组数", "7"}, {"编辑框结果", "<none>"}, {"编辑框组数", "<none>"}};
    for (const auto& [key, value] : expected)
        QCOMPARE(disk.GetValue(section, In(key), "<none>"), In(value));
}

QTEST_MAIN(RandomTextWindowTest)
#include "random_text_window_test.moc"
