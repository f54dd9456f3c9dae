// The list editor window (its buttons, view mode, the close-box question, one editor at a time, its
// layout) and the list buttons of the panel that use it (goods links, list file paths shared or spread over
// the sites, the tail article paths), plus the help link.
#include "gui_test_support.h"

#include "gui/common/check_list_box.h"
#include "gui/common/control_tag.h"
#include "gui/common/list_editor_window.h"
#include "gui/main/main_window.h"
#include "gui/sites/list_input.h"
#include "gui/sites/site_list_editor.h"
#include "sites/site_list.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <memory>

using kc::gui::EditorRequest;
using kc::gui::ListEditorWindow;
using kc::test::Find;
using kc::test::In;
using kc::test::MessageTexts;
using kc::test::Q;

namespace {

// Turns a path into the same internal path text the editor and the dialog hook deal in, so the
// expected strings below match the typed paths and the recorded messages character for character.
QString PathOf(const std::filesystem::path& path)
{
    return kc::gui::ToQString(kc::text::InternalPath(path));
}

// A main window over sites s0.com(u0), s1.com(u1), ... with the first selected.
struct SitesFixture {
    // Declared before window, so the run directory, the store and message interception exist
    // before the main window is built; members are destroyed in reverse order, so the window goes
    // before the store it was given.
    kc::test::GuiHome home;
    std::unique_ptr<kc::gui::MainWindow> window;

    // Seeds count sites into the store before the window exists, so the window loads them when it
    // is built; with count 2 the list holds s0.com(u0) and s1.com(u1).
    explicit SitesFixture(int count)
    {
        kc::sites::SiteList seed;
        for (int i = 0; i < count; ++i) {
            kc::sites::SiteConfig site;
            site.domain = "s" + std::to_string(i) + ".com";
            site.user = "u" + std::to_string(i);
            site.password = "p";
            site.enabled = true;
            // The shown site lists its goods (its goods button is usable only so); the others draw them at random.
            site.goodsMode = i == 0 ? 0 : 1;
            seed.Append(site);
        }
        // Site 0 is the one shown in the panel; Record(0) is therefore the record that the panel's
        // edits commit to.
        seed.selectedLine = 0;
        // The store was opened in memory by GuiHome, so this writes no file; the window reads the
        // sites back from the same store.
        kc::sites::SaveSites(home.Store(), seed);
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
    }
    QPushButton* Button(const char16_t* name) { return Find<QPushButton>(window.get(), name); }
    // Reads through the window's own list editor, so it shows what the window holds now, not what
    // was last written to the settings file.
    const kc::sites::SiteConfig& Record(int index) { return window->ListEditor().Record(index); }
    // Answers the next editor with text (as typed: "\n" line ends) and clicks the button.
    void Enter(QPushButton* button, const QString& text)
    {
        // The answer must be queued before the click: the button opens the editor inside click()
        // and has used the answer by the time click() returns, which the tests check right after.
        kc::gui::hooks::PushDialogResult(text);
        button->click();
    }
};

} // namespace

// QTest runs each private slot as a test, with init before and cleanup after every one.
class ListEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Tests that build a ListEditorWindow without a GuiHome still need interception, so every
    // message and dialog goes to the queues instead of the screen.
    void init() { kc::gui::hooks::Intercept(true); }
    void cleanup() { kc::gui::hooks::Intercept(false); }

    void buttonsEditTheBodyAndOkGivesCrLfText();
    void filesAreAppendedByContentOrPath();
    void viewModeShowsOnlyAClosingButton();
    void closeBoxAsksOnlyAfterAChange();
    void onlyOneEditorAtATime();
    void layoutFitsTheHintAndTheWantedSize();

    void goodsLinksBecomeIds();
    void hintsSayAFileMayBeUtf8OrGbk();
    void severalPathsAreSpreadOverTheSitesOnYes();
    void onePathIsKeptAloneAndSharedOnYes();
    void tailArticlePathsAreKeptAsTyped();
    void helpLinkShowsTheHelpText();
};

// The body shows the request's CRLF text with LF line ends, and Result puts CRLF back: "甲\r\n乙"
// shows as "甲\n乙", and the pasted "粘贴的\n内容" comes back as "粘贴的\r\n内容".
void ListEditorTest::buttonsEditTheBodyAndOkGivesCrLfText()
{
    EditorRequest request;
    request.hint = Q(u"一行一个内容");
    request.title = Q(u"输入关键词列表：");
    request.text = Q(u"甲\r\n乙");
    ListEditorWindow window(request, nullptr);
    QCOMPARE(window.windowTitle(), Q(u"输入关键词列表："));
    auto* body = Find<QPlainTextEdit>(&window, u"编辑框正文");
    QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框提示")->toPlainText(), Q(u"一行一个内容"));
    QCOMPARE(body->toPlainText(), Q(u"甲\n乙"));
    // fileButtons is left at its default here, and with that neither file button shows.
    QVERIFY(Find<QPushButton>(&window, u"按钮文件")->isHidden());
    QVERIFY(Find<QPushButton>(&window, u"按钮文件名")->isHidden());

    // Clear empties the body; Restore brings back the request's first text; Paste replaces the
    // body with the clipboard text, its CRLF turned to LF.
    Find<QPushButton>(&window, u"按钮清空")->click();
    QCOMPARE(body->toPlainText(), QString());
    Find<QPushButton>(&window, u"按钮恢复")->click();
    QCOMPARE(body->toPlainText(), Q(u"甲\n乙"));
    QGuiApplication::clipboard()->setText(Q(u"粘贴的\r\n内容"));
    Find<QPushButton>(&window, u"按钮粘贴")->click();
    QCOMPARE(body->toPlainText(), Q(u"粘贴的\n内容"));
    // None of the three buttons asks anything while the first text is not empty.
    QVERIFY(MessageTexts().empty());

    Find<QPushButton>(&window, u"按钮确定")->click();
    QVERIFY(window.Accepted());
    QCOMPARE(window.Result(), Q(u"粘贴的\r\n内容"));

    // Restoring an empty first text says so, in the editor's own caption.
    ListEditorWindow empty(EditorRequest{}, nullptr);
    QCOMPARE(empty.windowTitle(), Q(u"输入："));
    QCOMPARE(Find<QPlainTextEdit>(&empty, u"编辑框提示")->toPlainText(), Q(u"请输入数据："));
    Find<QPushButton>(&empty, u"按钮恢复")->click();
    // TakeMessages gives the whole request, so the caption can be checked too, which MessageTexts
    // drops.
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].text, Q(u"启动值为空！"));
    QCOMPARE(asked[0].caption, Q(u"Kestrune："));
}

void ListEditorTest::filesAreAppendedByContentOrPath()
{
    kc::test::TempDir dir;
    kc::test::WriteFileBytes(dir.File("a.txt"), In("第一\r\n第二")); // GBK bytes, as Windows writes lists
    kc::test::WriteFileBytes(dir.File("b.txt"), "third");
    kc::test::WriteFileBytes(dir.File("c.txt"), "第三\n"); // UTF-8, as Linux editors write them
    EditorRequest request;
    // With fileButtons at 3, both the contents button and the paths button show.
    request.fileButtons = 3;
    ListEditorWindow window(request, nullptr);
    auto* body = Find<QPlainTextEdit>(&window, u"编辑框正文");
    QVERIFY(!Find<QPushButton>(&window, u"按钮文件")->isHidden());
    QVERIFY(!Find<QPushButton>(&window, u"按钮文件名")->isHidden());

    // Contents: the first item goes into the empty body as it is; a file that is gone is named, not lost.
    kc::gui::hooks::PushDialogResult(PathOf(dir.File("a.txt")) + Q(u"\n") + PathOf(dir.File("gone.txt")) + Q(u"\n")
        + PathOf(dir.File("b.txt")) + Q(u"\n") + PathOf(dir.File("c.txt")));
    // The four paths come back as one result, one per line; each readable file is appended in
    // order on a line of its own: a's CRLF lines become "第一\n第二", then "third", then c's "第三\n"
    // keeps its own trailing line end.
    Find<QPushButton>(&window, u"按钮文件")->click();
    QCOMPARE(body->toPlainText(), Q(u"第一\n第二\nthird\n第三\n"));
    // Each recorded dialog is its caption, a bar, then the text it opened with.
    const std::vector<QString> dialogs = kc::gui::hooks::TakeDialogs();
    QCOMPARE(dialogs.size(), size_t(1));
    QVERIFY2(dialogs[0].startsWith(Q(u"选择多个文件，将导入其文件内容|")), qPrintable(dialogs[0]));
    const std::vector<QString> messages = MessageTexts();
    QCOMPARE(messages.size(), size_t(1));
    // Only the missing file yields a message, starting with its path; a, b and c are still read.
    QVERIFY(messages[0].startsWith(Q(u"无法读取文件：") + PathOf(dir.File("gone.txt"))));

    // A folder is no file to read.
    kc::gui::hooks::PushDialogResult(PathOf(dir.Path()));
    Find<QPushButton>(&window, u"按钮文件")->click();
    QCOMPARE(MessageTexts().size(), size_t(1));
    // Clears the folder's dialog, so the [0] check after the next click sees only the paths
    // dialog.
    kc::gui::hooks::TakeDialogs();

    // Paths: each on a line of its own after what the body holds.
    kc::gui::hooks::PushDialogResult(PathOf(dir.File("b.txt")));
    // The path goes on a new line after the body; the body already ends with "\n", so an empty
    // line comes between them ("第三\n\n" then the path).
    Find<QPushButton>(&window, u"按钮文件名")->click();
    QCOMPARE(body->toPlainText(), Q(u"第一\n第二\nthird\n第三\n\n") + PathOf(dir.File("b.txt")));
    QVERIFY(kc::gui::hooks::TakeDialogs()[0].startsWith(Q(u"选择多个文件，将导入其文件路径|")));
    // A cancelled dialog changes nothing.
    Find<QPushButton>(&window, u"按钮文件名")->click();
    // With no result queued the dialog counts as cancelled, and the body is left as the previous
    // check saw it.
    QCOMPARE(body->toPlainText(), Q(u"第一\n第二\nthird\n第三\n\n") + PathOf(dir.File("b.txt")));
}

// View mode swaps the caption and hint for "信息：" and "以下为信息详情：", makes the body read-only, hides
// OK and the 外形框 frame, and turns Cancel into the default "关闭(&G)" button.
void ListEditorTest::viewModeShowsOnlyAClosingButton()
{
    EditorRequest request;
    request.text = Q(u"说明");
    request.viewOnly = true;
    request.fileButtons = 3;
    ListEditorWindow window(request, nullptr);
    // Shown first so that isVisible after the click tells whether the button really closed it.
    window.show();
    QCOMPARE(window.windowTitle(), Q(u"信息："));
    QCOMPARE(Find<QPlainTextEdit>(&window, u"编辑框提示")->toPlainText(), Q(u"以下为信息详情："));
    QVERIFY(Find<QPlainTextEdit>(&window, u"编辑框正文")->isReadOnly());
    QVERIFY(Find<QPushButton>(&window, u"按钮确定")->isHidden());
    QVERIFY(Find<QFrame>(&window, u"外形框")->isHidden());
    auto* close = Find<QPushButton>(&window, u"按钮取消");
    QCOMPARE(close->text(), Q(u"关闭(&G)"));
    QVERIFY(close->isDefault());
    close->click();
    QVERIFY(!window.isVisible());
    // Closing from view mode is never an accept and asks nothing.
    QVERIFY(!window.Accepted());
    QVERIFY(MessageTexts().empty());
}

void ListEditorTest::closeBoxAsksOnlyAfterAChange()
{
    EditorRequest request;
    request.text = Q(u"a\r\nb");
    {
        // The body still holds the request's text, so close() succeeds without any question.
        ListEditorWindow window(request, nullptr);
        window.show();
        QVERIFY(window.close());
        QVERIFY(MessageTexts().empty());
    }
    ListEditorWindow window(request, nullptr);
    window.show();
    // "a\nc" differs from the shown "a\nb", so the body now counts as changed.
    Find<QPlainTextEdit>(&window, u"编辑框正文")->setPlainText(Q(u"a\nc"));
    // No to the discard question refuses the close: close() returns false and the window stays up.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(MessageTexts(), std::vector<QString>{Q(u"内容已被改动，是否要放弃？")});
    // Escape asks the same.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    // reject() is what Escape calls; it goes through the same question, and No again keeps the
    // window.
    window.reject();
    QVERIFY(window.isVisible());
    QCOMPARE(MessageTexts().size(), size_t(1));
    // Yes discards the edit and closes, still without accepting.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Yes);
    QVERIFY(window.close());
    QVERIFY(!window.Accepted());
    QCOMPARE(MessageTexts().size(), size_t(1));
    // Cancel closes without asking.
    ListEditorWindow other(request, nullptr);
    other.show();
    Find<QPlainTextEdit>(&other, u"编辑框正文")->setPlainText(Q(u"x"));
    // The Cancel button closes even a changed body, without the question.
    Find<QPushButton>(&other, u"按钮取消")->click();
    QVERIFY(!other.isVisible());
    QVERIFY(MessageTexts().empty());
}

void ListEditorTest::onlyOneEditorAtATime()
{
    EditorRequest request;
    request.title = Q(u"输入：");
    {
        // Building the window alone marks an editor open, until its destructor runs at the end of
        // the block.
        ListEditorWindow open(request, nullptr);
        QVERIFY(ListEditorWindow::IsOpen());
        // While one editor is open, OpenListEditor returns nullopt without opening a dialog, and
        // the queued answer stays in the queue (one pending).
        kc::gui::hooks::PushDialogResult(Q(u"text"));
        QCOMPARE(kc::gui::OpenListEditor(request, nullptr), std::nullopt);
        QVERIFY(kc::gui::hooks::TakeDialogs().empty());
        QCOMPARE(kc::gui::hooks::PendingAnswers(), 1);
    }
    QVERIFY(!ListEditorWindow::IsOpen());
    // The answer queued inside the block is the one this call consumes, now that no editor is
    // open.
    QCOMPARE(kc::gui::OpenListEditor(request, nullptr), std::optional<QString>(Q(u"text")));
}

void ListEditorTest::layoutFitsTheHintAndTheWantedSize()
{
    EditorRequest request;
    // The hint has a long first line (a run of 60 repeated characters) and a second line after
    // CRLF, so it wraps and needs more than one line of height.
    request.hint
        = Q(u"一行一个内容，") + QString(60, QChar(0x5B57)) + Q(u"\r\n如果输入的是txt文件路径，则从该文件读取数据。");
    request.width = 700;
    request.height = 300;
    request.fileButtons = 3;
    ListEditorWindow window(request, nullptr);
    window.show();
    auto* hint = Find<QPlainTextEdit>(&window, u"编辑框提示");
    auto* body = Find<QPlainTextEdit>(&window, u"编辑框正文");
    // The requested width and height set the body's size exactly, not the window's.
    QCOMPARE(body->size(), QSize(700, 300));
    // Every line of the hint shows without scrolling.
    QVERIFY(hint->verticalScrollBar()->maximum() == 0);
    const QRect inside = window.rect();
    // The layout stacks hint, body, then the OK and Cancel buttons, all inside the window, with
    // the frame kept clear of OK.
    QVERIFY(body->geometry().top() >= hint->geometry().bottom());
    for (const char16_t* name : {u"按钮确定", u"按钮取消"}) {
        const QRect button = Find<QPushButton>(&window, name)->geometry();
        QVERIFY2(inside.contains(button), qPrintable(QString::fromUtf16(name)));
        QVERIFY(button.top() > body->geometry().bottom());
    }
    const QRect bar = Find<QFrame>(&window, u"外形框")->geometry();
    QVERIFY(inside.contains(bar));
    QVERIFY(!bar.intersects(Find<QPushButton>(&window, u"按钮确定")->geometry()));
    // Smaller still keeps the buttons apart.
    window.resize(window.minimumSize());
    // At the window's minimum size the frame and OK still do not overlap.
    QVERIFY(
        !Find<QFrame>(&window, u"外形框")->geometry().intersects(Find<QPushButton>(&window, u"按钮确定")->geometry()));
}

void ListEditorTest::goodsLinksBecomeIds()
{
    SitesFixture f(2);
    QPushButton* goods = f.Button(u"按钮输入商品ID组");
    // The tag is the editor's starting text: the recorded dialog below shows "old" after the bar.
    kc::gui::SetTag(goods, Q(u"old"));
    // Each line keeps only its id digits: id=12 is taken whether it comes first or after another
    // parameter, and "56a" becomes "56"; the results are joined with CRLF.
    f.Enter(goods, Q(u"http://shop/goods.php?id=12&x=1\nhttp://shop/goods.php?c=2&id=34\n56a"));
    QCOMPARE(kc::gui::Tag(goods), Q(u"12\r\n34\r\n56"));
    const std::vector<QString> dialogs = kc::gui::hooks::TakeDialogs();
    QCOMPARE(dialogs, std::vector<QString>{Q(u"输入商品ID列表：|old")});
    // Cancel leaves the tag.
    goods->click();
    // No result was queued, so the editor counts as cancelled and the tag keeps the ids.
    QCOMPARE(kc::gui::Tag(goods), Q(u"12\r\n34\r\n56"));
    QVERIFY(MessageTexts().empty());
}

void ListEditorTest::hintsSayAFileMayBeUtf8OrGbk()
{
    SitesFixture f(1);
    const kc::gui::MainControls& c = f.window->Controls();
    // ListEditorHint builds the hint from the window's controls and the button; the goods hint
    // ends with the line saying UTF-8 and GBK files can be read.
    QCOMPARE(kc::gui::ListEditorHint(c, f.Button(u"按钮输入商品ID组")),
        Q(u"一行一个内容，（如果粘贴的商品链接，软件自动替换成ID），在更新文章时读取随机的几个内容设置为商品ID选项\r\n"
          u"如果输入的是txt文件路径，则从该文件读取商品ID数据。UTF-8 和 GBK 编码的文件都能读取。"));
    // With the tail article box checked, the tail button gets its hint for that mode, and it still
    // ends with the encoding line.
    Find<QCheckBox>(f.window.get(), u"选择框尾部调用文章块")->setChecked(true);
    QVERIFY(kc::gui::ListEditorHint(c, f.Button(u"按钮输入尾部关键词列表"))
                .endsWith(Q(u"\r\nUTF-8 和 GBK 编码的文件都能读取。")));
}

void ListEditorTest::severalPathsAreSpreadOverTheSitesOnYes()
{
    SitesFixture f(3);
    const std::filesystem::path a = f.home.Dir() / "a.txt";
    const std::filesystem::path b = f.home.Dir() / "b.txt";
    // Both files exist in the run directory before their paths are typed into the editor.
    kc::test::WriteFileBytes(a, "x");
    kc::test::WriteFileBytes(b, "y");
    // The button is usable while its check box is checked.
    Find<QCheckBox>(f.window.get(), u"选择框指定标题")->click();
    QPushButton* titles = f.Button(u"按钮输入标题列表");
    // Typed as the user would, with "\n" line ends; the tag stores them as CRLF.
    const QString typed = PathOf(a) + Q(u"\n") + PathOf(b);

    // No: the tag keeps the whole text, the sites are left alone.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    // No keeps both paths in the tag, joined with CRLF, after one question about several txt
    // paths, and no other site is touched.
    f.Enter(titles, typed);
    QCOMPARE(kc::gui::Tag(titles), PathOf(a) + Q(u"\r\n") + PathOf(b));
    const std::vector<QString> asked = MessageTexts();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY(asked[0].startsWith(Q(u"检测到你输入的指定标题数据是多个txt文件路径")));
    QCOMPARE(f.Record(1).customTitlesSource, std::string());

    // Yes with the first site selected: its path goes into the tag, the next path to site 2, none to site 3.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Yes);
    // Yes with site 0 selected spreads the paths in order from the selected site: a stays in the
    // tag, b goes to site 1 with customTitles set, and site 2 gets nothing because there are only
    // two paths.
    f.Enter(titles, typed);
    QCOMPARE(kc::gui::Tag(titles), PathOf(a));
    QCOMPARE(f.Record(1).customTitlesSource, kc::text::InternalPath(b));
    QVERIFY(f.Record(1).customTitles);
    QCOMPARE(f.Record(2).customTitlesSource, std::string());
    QVERIFY(!f.Record(2).customTitles);
    // The selected site takes its path when the panel is committed.
    f.window->SaveSettingsIfChanged(false);
    // Site 0 gets its path only when SaveSettingsIfChanged commits the panel; until then it lives
    // in the tag.
    QCOMPARE(f.Record(0).customTitlesSource, kc::text::InternalPath(a));
}

void ListEditorTest::onePathIsKeptAloneAndSharedOnYes()
{
    SitesFixture f(3);
    const std::filesystem::path list = f.home.Dir() / "keywords.txt";
    kc::test::WriteFileBytes(list, "x");
    QPushButton* keywords = f.Button(u"按钮输入关键词组");
    kc::gui::hooks::PushAnswer(kc::gui::Answer::No);
    // A single path followed by other lines counts as one path: on No the tag keeps only the path
    // and drops "word" and "other", and no site gets it.
    f.Enter(keywords, PathOf(list) + Q(u"\nword\nother"));
    QCOMPARE(kc::gui::Tag(keywords), PathOf(list));
    const std::vector<QString> asked = MessageTexts();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY(asked[0].startsWith(Q(u"检测到你输入的关键词数据是一个txt文件路径")));
    QCOMPARE(f.Record(2).keywordsSource, std::string());

    kc::gui::hooks::PushAnswer(kc::gui::Answer::Yes);
    // Yes shares the one path with every other site: sites 1 and 2 get it as goodsSource, and
    // their goodsMode changes from the fixture's 1 to 0.
    f.Enter(f.Button(u"按钮输入商品ID组"), PathOf(list));
    for (int i = 1; i <= 2; ++i) {
        QCOMPARE(f.Record(i).goodsSource, kc::text::InternalPath(list));
        QCOMPARE(f.Record(i).goodsMode, 0);
    }
    // A path is kept as a path, not turned into digits.
    QCOMPARE(kc::gui::Tag(f.Button(u"按钮输入商品ID组")), PathOf(list));
}

void ListEditorTest::tailArticlePathsAreKeptAsTyped()
{
    SitesFixture f(2);
    const std::filesystem::path a = f.home.Dir() / "a.txt";
    kc::test::WriteFileBytes(a, "x");
    // Both boxes are checked, which puts the tail button into its article mode.
    Find<QCheckBox>(f.window.get(), u"选择框尾部插入关键词")->click();
    Find<QCheckBox>(f.window.get(), u"选择框尾部调用文章块")->click();
    QPushButton* tail = f.Button(u"按钮输入尾部关键词列表");
    const QString typed = PathOf(a) + Q(u"\n") + PathOf(a) + Q(u"\nnot a path");
    f.Enter(tail, typed);
    // In article mode every line stays as typed, the repeated path and the non-path line included,
    // with no question, and no site is touched.
    QCOMPARE(kc::gui::Tag(tail), PathOf(a) + Q(u"\r\n") + PathOf(a) + Q(u"\r\nnot a path"));
    QVERIFY(MessageTexts().empty());
    // The editor here opens with caption "输入路径列表：" and an empty starting text.
    QCOMPARE(kc::gui::hooks::TakeDialogs(), std::vector<QString>{Q(u"输入路径列表：|")});
    QCOMPARE(f.Record(1).tailInsertSource, std::string());
}

void ListEditorTest::helpLinkShowsTheHelpText()
{
    SitesFixture f(1);
    auto* link = Find<QLabel>(f.window.get(), u"超级链接框疑点说明");
    QVERIFY(link->isEnabled());
    // Emitting linkActivated runs the window's handler directly, as a click on the link would.
    emit link->linkActivated(Q(u"#"));
    const std::vector<QString> dialogs = kc::gui::hooks::TakeDialogs();
    QCOMPARE(dialogs.size(), size_t(1));
    QVERIFY(dialogs[0].startsWith(Q(u"疑点说明|")));
    // Each topic word must appear in the help text, and a failure names the missing one.
    for (const char16_t* topic : {u"验证码", u"读取分类列表", u"访问方式2", u"日志", u"更新失败记录", u"文章地址"})
        QVERIFY2(dialogs[0].contains(QString::fromUtf16(topic)), qPrintable(QString::fromUtf16(topic)));
}

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ListEditorTest)
#include "list_editor_test.moc"
