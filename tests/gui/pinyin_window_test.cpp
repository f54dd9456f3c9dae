// The pinyin converter window: the modes and options through its controls, the enabling rule, the clipboard
// buttons, and the options kept in the settings file.
#include "gui_test_support.h"

#include "gui/tools/pinyin_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using kc::gui::PinyinWindow;
using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// One pass of the conversion: the text put in, which of the four case radios is checked (nullptr
// leaves all four unchecked), the four option boxes, and the exact result text expected.
struct Case {
    const char16_t* input;
    const char16_t* radio; // nullptr: none selected
    bool initials;
    bool lettersOnly;
    bool keepSpaces;
    bool keepLineBreaks;
    const char16_t* expected;
};

// Leaves exactly the named radio checked, or none when radio is nullptr. Auto-exclusivity is
// switched off around setChecked because an auto-exclusive radio cannot be unchecked that way.
// Without the switch, the old choice would stay set and the "none selected" case could not be
// reached.
void Select(QWidget* window, const char16_t* radio)
{
    for (const char16_t* name : {u"单选框首字母大写", u"单选框拼音首大写", u"单选框全部大写", u"单选框全部小写"}) {
        auto* button = Find<QRadioButton>(window, name);
        button->setAutoExclusive(false);
        button->setChecked(radio && QString::fromUtf16(name) == QString::fromUtf16(radio));
        button->setAutoExclusive(true);
    }
}

// Clicks only when the box differs from the wanted state. A click on a box already in that state
// would flip it the wrong way. Going through click() makes the change arrive as a user press does.
void SetBox(QWidget* window, const char16_t* name, bool checked)
{
    auto* box = Find<QCheckBox>(window, name);
    if (box->isChecked() != checked)
        box->click();
}

} // namespace

class PinyinWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Each test runs with kc::gui::hooks interception on, and cleanup turns it off again so it
    // does not carry into the next test.
    void init() { kc::gui::hooks::Intercept(true); }
    void cleanup() { kc::gui::hooks::Intercept(false); }

    void convertsAsTheControlsSay();
    void readsByWordUnlessAskedCharacterByCharacter();
    void keepBoxesFollowTheRemovalBox();
    void pastesAndCopies();
    void keepsItsOptionsInTheSettingsFile();
    void opensOncePerOwner();
};

void PinyinWindowTest::convertsAsTheControlsSay()
{
    kc::test::GuiHome home;
    PinyinWindow window(home.Store(), nullptr);
    QCOMPARE(window.windowTitle(), Q(u"汉字拼音转换器"));
    QCOMPARE(Find<QPushButton>(&window, u"按钮粘贴汉字")->text(), Q(u"粘贴\n汉字"));
    // Before any case runs, the all-lowercase radio is the window's default choice.
    QVERIFY(Find<QRadioButton>(&window, u"单选框全部小写")->isChecked());
    // Traced rows: with initials on, 中国abc人 gives "z g abc r", so Latin text passes through whole.
    // With letters only, 中国1 loses the digit: the space before it stays when keep-spaces is on
    // ("zhong guo ") and goes when it is off ("zhongguo"). Line breaks survive only with
    // keep-line-breaks. A full-width comma stands as its own spaced token. With no radio checked,
    // the result is empty.
    const Case cases[] = {
        {u"中国", u"单选框全部小写", false, false, false, false, u"zhong guo"},
        {u"中国abc人", u"单选框全部小写", false, false, false, false, u"zhong guo abc ren"},
        {u"中国abc人", u"单选框首字母大写", false, false, false, false, u"Zhong guo abc ren"},
        {u"中国abc人", u"单选框拼音首大写", false, false, false, false, u"Zhong Guo abc Ren"},
        {u"中国abc人", u"单选框全部大写", false, false, false, false, u"ZHONG GUO abc REN"},
        {u"中国abc人", u"单选框全部小写", true, false, false, false, u"z g abc r"},
        {u"中国\n人", u"单选框首字母大写", false, false, false, false, u"Zhong guo\nren"},
        {u"中国人", u"单选框全部大写", true, false, false, false, u"Z G R"},
        {u"中国1", u"单选框全部小写", false, true, true, false, u"zhong guo "},
        {u"中国1", u"单选框全部小写", false, true, false, false, u"zhongguo"},
        {u"中国\n人", u"单选框全部小写", false, true, false, true, u"zhongguo\nren"},
        {u"中国\n人", u"单选框全部小写", false, true, false, false, u"zhongguoren"},
        {u"中，国", u"单选框全部小写", false, false, false, false, u"zhong ， guo"},
        {u"中国abc人", nullptr, false, false, false, false, u""},
    };
    // Every row sets the text, the radio and all four boxes before converting, so no option leaks
    // from the row before it.
    for (const Case& c : cases) {
        Find<QPlainTextEdit>(&window, u"编辑框汉字")->setPlainText(Q(c.input));
        Select(&window, c.radio);
        SetBox(&window, u"选择框首拼模式", c.initials);
        SetBox(&window, u"选择框清除非字母", c.lettersOnly);
        SetBox(&window, u"选择框保留空格", c.keepSpaces);
        SetBox(&window, u"选择框保留换行", c.keepLineBreaks);
        Find<QPushButton>(&window, u"按钮转换拼音")->click();
        QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框结果")->toPlainText(), Q(c.expected));
    }
}

// Polyphones read by word and traditional characters as simplified; "逐字读音" reads every character by its
// first reading, as the converter did before it knew words.
void PinyinWindowTest::readsByWordUnlessAskedCharacterByCharacter()
{
    kc::test::GuiHome home;
    PinyinWindow window(home.Store(), nullptr);
    // The character-by-character box starts unchecked and carries a tooltip.
    auto* byCharacter = Find<QCheckBox>(&window, u"选择框逐字读音");
    QVERIFY(!byCharacter->isChecked());
    QVERIFY(!byCharacter->toolTip().isEmpty());
    Find<QPlainTextEdit>(&window, u"编辑框汉字")->setPlainText(Q(u"重庆银行 繁體字"));
    Find<QPushButton>(&window, u"按钮转换拼音")->click();
    // Read by word, 重庆银行 gives "chong qing"/"hang" and traditional 繁體 reads as fan ti. The single
    // space in the input comes out as three spaces, since it is itself a token joined by spaces.
    QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框结果")->toPlainText(), Q(u"chong qing yin hang   fan ti zi"));
    byCharacter->click();
    Find<QPushButton>(&window, u"按钮转换拼音")->click();
    // Character by character, 重 and 行 fall back to zhong and xing.
    QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框结果")->toPlainText(), Q(u"zhong qing yin xing   fan ti zi"));
}

// The keep-spaces and keep-line-breaks boxes are enabled only while the removal box is checked,
// and they follow it both ways.
void PinyinWindowTest::keepBoxesFollowTheRemovalBox()
{
    kc::test::GuiHome home;
    PinyinWindow window(home.Store(), nullptr);
    auto* removal = Find<QCheckBox>(&window, u"选择框清除非字母");
    auto* spaces = Find<QCheckBox>(&window, u"选择框保留空格");
    auto* breaks = Find<QCheckBox>(&window, u"选择框保留换行");
    QVERIFY(!removal->isChecked());
    QVERIFY(!spaces->isEnabled() && !breaks->isEnabled());
    removal->click();
    QVERIFY(spaces->isEnabled() && breaks->isEnabled());
    removal->click();
    QVERIFY(!spaces->isEnabled() && !breaks->isEnabled());
}

void PinyinWindowTest::pastesAndCopies()
{
    kc::test::GuiHome home;
    PinyinWindow window(home.Store(), nullptr);
    // Pasting replaces the old text 旧 rather than adding to it.
    Find<QPlainTextEdit>(&window, u"编辑框汉字")->setPlainText(Q(u"旧"));
    QGuiApplication::clipboard()->setText(Q(u"中国"));
    Find<QPushButton>(&window, u"按钮粘贴汉字")->click();
    QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框汉字")->toPlainText(), Q(u"中国"));
    Find<QPushButton>(&window, u"按钮转换拼音")->click();
    // The clipboard is emptied first, so the later comparison shows that the copy button wrote the
    // result.
    QGuiApplication::clipboard()->clear();
    Find<QPushButton>(&window, u"按钮复制结果")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), Q(u"zhong guo"));
}

void PinyinWindowTest::keepsItsOptionsInTheSettingsFile()
{
    kc::test::GuiHome home;
    const std::string section = In("汉字拼音转换器");
    kc::config::ConfigStore& store = home.Store();
    store.SelectSection(section);
    store.WriteBool(In("单选框全部大写"), true);
    store.WriteBool(In("单选框全部小写"), false);
    store.WriteBool(In("选择框清除非字母"), true);
    // The window opens with this box unchecked even though true was stored.
    store.WriteBool(In("选择框保留换行"), true); // not one of the stored options

    // Made on the heap and watched through QPointer, because closing it must lead to its deletion.
    // alive becomes null once the deferred delete has run.
    auto* window = new PinyinWindow(store, nullptr);
    QPointer<PinyinWindow> alive(window);
    QVERIFY(Find<QRadioButton>(window, u"单选框全部大写")->isChecked());
    QVERIFY(!Find<QRadioButton>(window, u"单选框全部小写")->isChecked());
    QVERIFY(Find<QCheckBox>(window, u"选择框清除非字母")->isChecked());
    // Keep-spaces comes up enabled because the removal box was loaded checked, so the enabling
    // rule is applied at load as well.
    QVERIFY(Find<QCheckBox>(window, u"选择框保留空格")->isEnabled());
    QVERIFY(!Find<QCheckBox>(window, u"选择框保留换行")->isChecked());

    Find<QRadioButton>(window, u"单选框拼音首大写")->click();
    Find<QCheckBox>(window, u"选择框首拼模式")->click();
    Find<QCheckBox>(window, u"选择框保留空格")->click();
    Find<QCheckBox>(window, u"选择框逐字读音")->click();
    Find<QPlainTextEdit>(window, u"编辑框汉字")->setPlainText(Q(u"中"));
    window->show();
    QVERIFY(window->close());
    // Flushing DeferredDelete destroys the closed window. The settings file checked below must
    // already hold the options by then.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());

    kc::config::ConfigStore disk;
    disk.Open(home.SettingsPath(), kc::config::OpenMode::InMemory);
    const std::pair<const char*, const char*> expected[] = {{"单选框拼音首大写", "真"}, {"单选框全部大写", "假"},
        {"单选框首字母大写", "假"}, {"单选框全部小写", "假"}, {"选择框首拼模式", "真"}, {"选择框保留空格", "真"},
        {"选择框清除非字母", "真"}, {"选择框逐字读音", "真"}, {"编辑框汉字", "<none>"}, {"编辑框结果", "<none>"}};
    for (const auto& [key, value] : expected)
        QCOMPARE(disk.GetValue(section, In(key), "<none>"), In(value));
}

void PinyinWindowTest::opensOncePerOwner()
{
    kc::test::GuiHome home;
    QWidget owner;
    // A second call with the same owner gives back the same window instead of opening another one.
    // The first window is shown and parented to the owner.
    PinyinWindow* first = kc::gui::OpenPinyinWindow(&owner, home.Store());
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), &owner);
    QCOMPARE(kc::gui::OpenPinyinWindow(&owner, home.Store()), first);
}

QTEST_MAIN(PinyinWindowTest)
#include "pinyin_window_test.moc"
