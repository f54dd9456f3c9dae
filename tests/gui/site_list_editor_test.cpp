// Editing the site list: validation, the duplicate rule and its question, commits on selection changes, Shift
// ranges, delete, clear, move, the enabling buttons, the check marks during a run, import and export.
#include "gui_test_support.h"

#include "ecshop/category_tree.h"
#include "gui/common/check_list_box.h"
#include "gui/main/main_window.h"
#include "gui/sites/site_list_editor.h"
#include "sites/site_list.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>
#include <memory>

using kc::gui::Answer;
using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// A window over a settings file that holds count sites "s<i>.com(u<i>)", the first line selected.
struct SitesFixture {
    // Declared before window, so it is built first and, by reverse member order, destroyed after
    // the window that reads its store.
    kc::test::GuiHome home;
    std::unique_ptr<kc::gui::MainWindow> window;
    kc::gui::CheckListBox* list = nullptr;

    // Seeds the store before the window exists, so the window loads these sites when it is
    // constructed; the passed selected overrides the default first line, and count 3 gives the
    // lines s0.com(u0)+, s1.com(u1)-, s2.com(u2)+.
    explicit SitesFixture(int count, int selected = 0)
    {
        kc::sites::SiteList seed;
        for (int i = 0; i < count; ++i) {
            kc::sites::SiteConfig site;
            site.domain = "s" + std::to_string(i) + ".com";
            site.user = "u" + std::to_string(i);
            site.password = "p";
            site.adminDir = "admin";
            // Even indexes start checked and odd ones unchecked; the expected "+" and "-" patterns
            // across the tests, and the Shift-range expectation, rely on this.
            site.enabled = i % 2 == 0;
            seed.Append(site);
        }
        // Saved with the list, so the window opens with this row current and its panel filled from
        // it.
        seed.selectedLine = selected;
        kc::sites::SaveSites(home.Store(), seed);
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
        // Looked up by object name; the Find helper is expected to fail the test when the name is
        // absent.
        list = Find<kc::gui::CheckListBox>(window.get(), u"选择列表框");
    }

    QLineEdit* Edit(const char16_t* name) { return Find<QLineEdit>(window.get(), name); }
    QPushButton* Button(const char16_t* name) { return Find<QPushButton>(window.get(), name); }
    kc::sites::SiteList& Sites() { return window->Sites(); }

    // Clicks a line as the user does, with the given keyboard modifiers.
    void ClickLine(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Clicks at the centre of the row's rectangle in viewport coordinates, so the click runs
        // through the widget's own mouse handling (selection change, Shift range) instead of a
        // direct setCurrentRow.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
    }
    // One entry per row, its text followed by "+" when checked and "-" when not, for example
    // "s1.com(u1)-".
    QStringList Lines() const
    {
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text() + (list->IsChecked(i) ? Q(u"+") : Q(u"-"));
        return lines;
    }
    // Takes the recorded message requests, so each call returns only what was said since the last
    // take; tests also call it just to discard earlier messages.
    std::vector<QString> Messages()
    {
        std::vector<QString> texts;
        for (const kc::gui::MessageRequest& message : kc::gui::hooks::TakeMessages())
            texts.push_back(message.text);
        return texts;
    }
    // Reads the saved value, not the in-memory list: row 0 is section 1, so a check only counts
    // once it has been written to the store.
    bool StoredEnabled(int index)
    {
        home.Store().SelectSection(kc::sites::SiteSection(index + 1));
        return home.Store().ReadBool(In("启用"));
    }
};

} // namespace

// Each slot is one test; a slot ending in _data supplies the rows its twin runs once per row.
class SiteListEditorTest : public QObject {
    Q_OBJECT

private slots:
    void addValidatesDomainFirstThenUserThenPassword_data();
    void addValidatesDomainFirstThenUserThenPassword();
    void addCopiesThePanelCheckedAndSelectedAtTheEnd();
    void duplicateQuestionLocatesOrStays_data();
    void duplicateQuestionLocatesOrStays();
    void allowedDuplicatesAreAdded();
    void modifyingASiteIsNoDuplicateOfItself();
    void selectionChangeCommitsTheEditedSite();
    void invalidEditKeepsTheUserOnTheSite();
    void shiftClickChecksTheRangeEitherWay_data();
    void shiftClickChecksTheRangeEitherWay();
    void deleteSelectsTheLineThatTakesItsPlace();
    void clearAsksAndEmptiesTheList();
    void moveExchangesWithTheNeighbour();
    void enablingButtonsPersistEveryLine();
    void checkMarksCannotChangeDuringARun();
    void commitsDuringARunWaitForItsEnd();
    void captionCountsTheSites();
    void exportThenImportDoublesTheList();
    void aFileWithoutSitesImportsNothingAndSaysSo();
    void twoExportsIntoOneFolderKeepTheirTrees();
    void anExportThatCannotBeWrittenSaysSo();
};

// The rows leave exactly one field invalid, or the earliest of several: with everything empty only
// the domain message is expected, proving the order domain, user, password.
void SiteListEditorTest::addValidatesDomainFirstThenUserThenPassword_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("everything empty") << Q(u"") << Q(u"") << Q(u"") << Q(u"域名不能为空！");
    // A domain of spaces around a bare scheme is still empty once trimmed, so it fails like an
    // empty one.
    QTest::newRow("domain of spaces and a scheme") << Q(u" http:// ") << Q(u"u") << Q(u"p") << Q(u"域名不能为空！");
    QTest::newRow("no user") << Q(u"a.com") << Q(u"") << Q(u"") << Q(u"用户不能为空！");
    QTest::newRow("no password") << Q(u"a.com") << Q(u"u") << Q(u"") << Q(u"密码不能为空！");
}

void SiteListEditorTest::addValidatesDomainFirstThenUserThenPassword()
{
    QFETCH(QString, domain);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // One seeded site, so a rejected add must leave exactly one line and one record.
    SitesFixture f(1);
    f.Edit(u"编辑框域名")->setText(domain);
    f.Edit(u"编辑框用户")->setText(user);
    f.Edit(u"编辑框密码")->setText(password);
    f.Button(u"按钮添加")->click();
    // A single message: validation stops at the first failing field.
    QCOMPARE(f.Messages(), std::vector<QString>{message});
    QCOMPARE(f.list->count(), 1);
    QCOMPARE(f.Sites().Count(), size_t(1));
}

void SiteListEditorTest::addCopiesThePanelCheckedAndSelectedAtTheEnd()
{
    // The panel shows s0.com, so its password "p" is kept while domain and user are replaced.
    SitesFixture f(2);
    f.Edit(u"编辑框域名")->setText(Q(u" https://new.com/ "));
    f.Edit(u"编辑框用户")->setText(Q(u"boss"));
    f.Button(u"按钮添加")->click();
    QVERIFY(f.Messages().empty());
    // The new line goes at the end, checked, even though the line before it is unchecked.
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)+"), Q(u"s1.com(u1)-"), Q(u"new.com(boss)+")}));
    QCOMPARE(f.list->currentRow(), 2);
    // Spaces, the scheme and the trailing slash are stripped from the stored domain.
    QCOMPARE(f.Sites().sites[2].domain, std::string("new.com"));
    QVERIFY(f.Sites().sites[2].enabled);
    // The first site keeps its own settings.
    QCOMPARE(f.Sites().sites[0].user, std::string("u0"));
}

void SiteListEditorTest::duplicateQuestionLocatesOrStays_data()
{
    QTest::addColumn<bool>("locate");
    QTest::newRow("OK locates the first entry") << true;
    QTest::newRow("Cancel stays") << false;
}

void SiteListEditorTest::duplicateQuestionLocatesOrStays()
{
    QFETCH(bool, locate);
    // Three sites with row 2 current; the panel is then edited to the domain(user) of row 0.
    SitesFixture f(3, 2);
    f.Edit(u"编辑框域名")->setText(Q(u"s0.com"));
    f.Edit(u"编辑框用户")->setText(Q(u"u0"));
    f.Edit(u"编辑框密码")->setText(Q(u"other"));
    // The answer is queued before the click, so the duplicate question takes it instead of waiting
    // for a user.
    kc::gui::hooks::PushAnswer(locate ? Answer::Ok : Answer::Cancel);
    f.Button(u"按钮添加")->click();
    // Taken directly rather than through Messages so the buttons of the request can be checked
    // too.
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QCOMPARE(asked[0].text,
        Q(u"网站列表中已存在相同的‘域名(用户名)’：s0.com(u0)"
          u"\r\n\r\n请更改域名、用户名，或者点击‘确定’按钮定位相同项目"));
    QVERIFY(asked[0].buttons == kc::gui::Buttons::OkCancel);
    // Either answer adds nothing.
    QCOMPARE(f.list->count(), 3);
    if (locate) {
        // OK moves to the first matching line and reloads the panel from it, so its password reads
        // "p"; Cancel keeps row 2 and the unsaved "other".
        QCOMPARE(f.list->currentRow(), 0);
        QCOMPARE(f.Edit(u"编辑框密码")->text(), Q(u"p"));
    } else {
        QCOMPARE(f.list->currentRow(), 2);
        QCOMPARE(f.Edit(u"编辑框密码")->text(), Q(u"other"));
    }
    // The site that was shown keeps its settings either way.
    QCOMPARE(f.Sites().sites[2].domain, std::string("s2.com"));
}

void SiteListEditorTest::allowedDuplicatesAreAdded()
{
    SitesFixture f(1);
    // With duplicates allowed, adding from the unchanged panel of s0 gives a second identical line
    // and no message.
    Find<QCheckBox>(f.window.get(), u"选择框允许添加重复站点")->setChecked(true);
    f.Button(u"按钮添加")->click();
    QVERIFY(f.Messages().empty());
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)+"), Q(u"s0.com(u0)+")}));
}

void SiteListEditorTest::modifyingASiteIsNoDuplicateOfItself()
{
    // Row 0 is current; changing only its password keeps its domain(user), which must not count as
    // a clash with itself.
    SitesFixture f(2);
    f.Edit(u"编辑框密码")->setText(Q(u"changed"));
    // Moving to row 1 is what commits the edit to row 0.
    f.ClickLine(1);
    QVERIFY(f.Messages().empty());
    QCOMPARE(f.Sites().sites[0].password, std::string("changed"));
}

// Three cases: an edited site is committed, a changed window option forces a commit, and an
// unchanged panel commits nothing.
void SiteListEditorTest::selectionChangeCommitsTheEditedSite()
{
    SitesFixture f(3);
    f.Edit(u"编辑框用户")->setText(Q(u"renamed"));
    f.ClickLine(2);
    QCOMPARE(f.Sites().sites[0].user, std::string("renamed"));
    QCOMPARE(f.list->item(0)->text(), Q(u"s0.com(renamed)"));
    QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(u"s2.com"));
    // SettingsDirty returns a reference, which is why the test can reset it by assignment below.
    QVERIFY(f.window->SettingsDirty());

    // A changed window option counts as an edit: the site is committed again, unchanged.
    f.window->SettingsDirty() = false;
    // A window option outside the site panel; changing it must still mark the settings dirty on
    // the next selection change.
    Find<QLineEdit>(f.window.get(), u"编辑框同时站点数")->setText(Q(u"9"));
    f.ClickLine(1);
    QVERIFY(f.window->SettingsDirty());
    QCOMPARE(f.Sites().sites[2].domain, std::string("s2.com"));

    // Nothing changed: nothing is committed.
    f.window->SettingsDirty() = false;
    // No edit since the last commit, so the flag must stay false.
    f.ClickLine(0);
    QVERIFY(!f.window->SettingsDirty());
}

void SiteListEditorTest::invalidEditKeepsTheUserOnTheSite()
{
    SitesFixture f(3);
    f.ClickLine(1);
    // An empty domain makes the commit on the next click fail validation.
    f.Edit(u"编辑框域名")->clear();
    f.ClickLine(2);
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"域名不能为空！")});
    // The failed commit keeps the current row on the site being edited instead of the clicked one.
    QCOMPARE(f.list->currentRow(), 1);
    // The highlight stays with the site the panel belongs to, once the click has been handled.
    QCoreApplication::processEvents();
    // Only row 1 remains selected, not the clicked row 2.
    QCOMPARE(f.list->selectedItems(), QList<QListWidgetItem*>{f.list->item(1)});
    // The panel keeps the invalid text, while the record still holds s1.com.
    QCOMPARE(f.Edit(u"编辑框域名")->text(), QString());
    QCOMPARE(f.Sites().sites[1].domain, std::string("s1.com"));
    // So delete removes the highlighted site.
    f.Edit(u"编辑框域名")->setText(Q(u"s1.com"));
    // With the domain valid again, delete acts on row 1, the highlighted site.
    f.Button(u"按钮删除")->click();
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)+"), Q(u"s2.com(u2)+")}));
    f.ClickLine(0);
    f.Edit(u"编辑框域名")->clear();
    // The move buttons commit loudly too.
    f.Button(u"按钮下移")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"域名不能为空！")});
}

void SiteListEditorTest::shiftClickChecksTheRangeEitherWay_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // The same range, rows 2 to 6, reached from either end.
    QTest::newRow("downwards") << 2 << 6;
    QTest::newRow("upwards") << 6 << 2;
}

void SiteListEditorTest::shiftClickChecksTheRangeEitherWay()
{
    QFETCH(int, first);
    QFETCH(int, second);
    // Eight sites: rows 0, 2, 4 and 6 start checked.
    SitesFixture f(8);
    f.ClickLine(first);
    // Shift checks every row between the two clicks inclusive, whichever is lower.
    f.ClickLine(second, Qt::ShiftModifier);
    for (int row = 0; row < 8; ++row) {
        const bool inRange = row >= 2 && row <= 6;
        // For example row 3 is in range and becomes checked, row 7 is odd and outside so stays
        // unchecked, row 0 is even so was already checked.
        const bool expected = inRange || row % 2 == 0;
        QCOMPARE(f.list->IsChecked(row), expected);
        QCOMPARE(f.Sites().sites[static_cast<size_t>(row)].enabled, expected);
        // Rows in the range are also written to the store at once.
        if (inRange)
            QVERIFY(f.StoredEnabled(row));
    }
    // A plain click checks nothing.
    f.Button(u"按钮不启")->click();
    f.ClickLine(1);
    f.ClickLine(5);
    // Counts the lines holding a "+", which must be none.
    QCOMPARE(f.Lines().filter(Q(u"+")).size(), 0);
}

void SiteListEditorTest::deleteSelectsTheLineThatTakesItsPlace()
{
    // Row 1 is current: deleting it puts s2 in row 1, which becomes current.
    SitesFixture f(3, 1);
    f.Button(u"按钮删除")->click();
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)+"), Q(u"s2.com(u2)+")}));
    QCOMPARE(f.list->currentRow(), 1);
    QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(u"s2.com"));
    // Row 1 is now the last; deleting it moves the selection up to row 0.
    f.Button(u"按钮删除")->click();
    QCOMPARE(f.list->currentRow(), 0);
    QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(u"s0.com"));
    f.Button(u"按钮删除")->click();
    QCOMPARE(f.list->count(), 0);
    // With the list empty no row is current, so the next delete only reports that nothing is
    // selected.
    QCOMPARE(f.list->currentRow(), -1);
    QCOMPARE(f.Sites().Count(), size_t(0));
    f.Button(u"按钮删除")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"请先选定一个站点配置再删除！")});
}

void SiteListEditorTest::clearAsksAndEmptiesTheList()
{
    SitesFixture f(3);
    // Cancel leaves all three sites; each clear asks the same question, hence two identical
    // messages.
    kc::gui::hooks::PushAnswer(Answer::Cancel);
    f.Button(u"按钮清空")->click();
    QCOMPARE(f.list->count(), 3);
    kc::gui::hooks::PushAnswer(Answer::Ok);
    f.Button(u"按钮清空")->click();
    QCOMPARE(f.Messages(), (std::vector<QString>{Q(u"确实要清空所有站点配置吗？"), Q(u"确实要清空所有站点配置吗？")}));
    QCOMPARE(f.list->count(), 0);
    QCOMPARE(f.Sites().Count(), size_t(0));
    // Clearing empties the list but leaves the panel's text in place.
    QCOMPARE(f.Edit(u"编辑框域名")->text(), Q(u"s0.com"));
    // The panel no longer belongs to a site: adding from it works, nothing is written into a removed record.
    f.Button(u"按钮添加")->click();
    // Adding from that panel creates one fresh line.
    QCOMPARE(f.Lines(), QStringList{Q(u"s0.com(u0)+")});
}

void SiteListEditorTest::moveExchangesWithTheNeighbour()
{
    SitesFixture f(3);
    // Row 0 is current, so moving up does nothing and says nothing; only the two messages at the
    // end are recorded.
    f.Button(u"按钮上移")->click();
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)+"), Q(u"s1.com(u1)-"), Q(u"s2.com(u2)+")}));
    f.Edit(u"编辑框密码")->setText(Q(u"moved"));
    // Moving commits the edited password before swapping rows 0 and 1, and the current row follows
    // the site to index 1.
    f.Button(u"按钮下移")->click();
    QCOMPARE(f.Lines(), (QStringList{Q(u"s1.com(u1)-"), Q(u"s0.com(u0)+"), Q(u"s2.com(u2)+")}));
    QCOMPARE(f.list->currentRow(), 1);
    QCOMPARE(f.Sites().sites[1].password, std::string("moved"));
    // The panel still belongs to the moved site: its next edit goes there.
    f.Edit(u"编辑框密码")->setText(Q(u"again"));
    // Clicking away commits "again" to index 1, where the moved site now is; index 0 keeps "p".
    f.ClickLine(2);
    QCOMPARE(f.Sites().sites[1].password, std::string("again"));
    QCOMPARE(f.Sites().sites[0].password, std::string("p"));
    // Moving the last row down leaves the order as it is and the current row at 2.
    f.Button(u"按钮下移")->click();
    QCOMPARE(f.list->currentRow(), 2);
    QCOMPARE(f.Lines().back(), Q(u"s2.com(u2)+"));

    // With no current row both moves report that a site must be selected.
    f.list->setCurrentRow(-1);
    f.Button(u"按钮上移")->click();
    f.Button(u"按钮下移")->click();
    QCOMPARE(
        f.Messages(), (std::vector<QString>{Q(u"请选中一个网站配置再向上移动"), Q(u"请选中一个网站配置再向下移动")}));
}

void SiteListEditorTest::enablingButtonsPersistEveryLine()
{
    SitesFixture f(3);
    // Inverts each mark, so + - + becomes - + -, and writes each line to the store.
    f.Button(u"按钮反启")->click();
    QCOMPARE(f.Lines(), (QStringList{Q(u"s0.com(u0)-"), Q(u"s1.com(u1)+"), Q(u"s2.com(u2)-")}));
    QVERIFY(!f.StoredEnabled(0) && f.StoredEnabled(1) && !f.StoredEnabled(2));
    f.Button(u"按钮启用")->click();
    QVERIFY(f.StoredEnabled(0) && f.StoredEnabled(1) && f.StoredEnabled(2));
    f.Button(u"按钮不启")->click();
    QVERIFY(!f.Sites().sites[1].enabled && !f.StoredEnabled(1));
    // A single check mark is written at once too.
    f.list->item(2)->setCheckState(Qt::Checked);
    QVERIFY(f.StoredEnabled(2));
}

void SiteListEditorTest::checkMarksCannotChangeDuringARun()
{
    SitesFixture f(3);
    // While a run is on, direct checks, the all-lines command and a Shift range all leave row 1
    // unchecked.
    f.window->OnRunStarted();
    f.list->item(1)->setCheckState(Qt::Checked);
    QVERIFY(!f.list->IsChecked(1));
    f.window->ListEditor().SetAllEnabled(kc::gui::EnableMode::CheckAll);
    QVERIFY(!f.list->IsChecked(1));
    f.ClickLine(2);
    f.ClickLine(0, Qt::ShiftModifier);
    QVERIFY(!f.list->IsChecked(1));
}

void SiteListEditorTest::commitsDuringARunWaitForItsEnd()
{
    SitesFixture f(2);
    f.window->OnRunStarted();
    // During a run the edit is held back: clicking row 1 leaves the record at "p".
    f.Edit(u"编辑框密码")->setText(Q(u"later"));
    f.ClickLine(1);
    QCOMPARE(f.Sites().sites[0].password, std::string("p"));
    f.ClickLine(0);
    // Returning to row 0 shows the pending "later" rather than the stored "p".
    QCOMPARE(f.Edit(u"编辑框密码")->text(), Q(u"later"));
    // Ending the run applies the held edit to the record.
    f.window->OnRunEnded({}, true);
    QCOMPARE(f.Sites().sites[0].password, std::string("later"));
}

void SiteListEditorTest::captionCountsTheSites()
{
    SitesFixture f(3);
    // The title carries the site count in brackets after the list name, followed by the Shift
    // hint.
    QCOMPARE(Find<QGroupBox>(f.window.get(), u"分组框网站列表")->title(),
        Q(u"EcShop网站列表(3)  单击A站点，按住Shift键再单击B站点，可以A到B连续打勾"));
}

void SiteListEditorTest::exportThenImportDoublesTheList()
{
    SitesFixture f(3);
    const QString file = QString::fromStdString((f.home.Dir() / "export.ini").string());
    const QString folder = QString::fromStdString((f.home.Dir() / "export.inibin").string());
    // The queued result answers the file dialog of the export, giving its target path.
    kc::gui::hooks::PushDialogResult(file);
    f.Button(u"按钮导出")->click();
    QCOMPARE(f.Messages(),
        std::vector<QString>{Q(u"导出站点配置成功：") + file + Q(u"\r\n分类树保存在旁边的文件夹：") + folder
            + Q(u"\r\n（复制到别处时请连同这个文件夹一起复制）\r\n\r\n下次你可以重新导入进来！")});
    // One byte file per site in the export's own folder, though these sites hold no category tree.
    for (int n = 1; n <= 3; ++n) {
        // The per-site files are numbered from 1, one for each of the three sites.
        const std::string name = "站点序号_" + std::to_string(n) + "-分类数据.ibn";
        QVERIFY2(std::filesystem::exists(f.home.Dir() / "export.inibin" / kc::text::NativePath(In(name.c_str()))),
            name.c_str());
    }
    kc::gui::hooks::PushDialogResult(file);
    // Importing the exported file appends its three sites at rows 4 to 6, all sharing names with
    // existing lines and none with a tree.
    f.Button(u"按钮导入")->click();
    const std::vector<QString> said = f.Messages();
    QCOMPARE(said.size(), size_t(1));
    QCOMPARE(said[0],
        Q(u"从 ") + file
            + Q(u" 导入了 3 个站点，加在列表的第 4 至 6 行，名称（域名(用户名)）是：\r\ns0.com(u0)\r\ns1.com(u1)\r\n"
                u"s2.com(u2)\r\n\r\n其中 3 个与列表里原有的站点同名，请检查是否重复导入。\r\n\r\n其中 3 "
                u"个站点没有分类树"
                u"（文件旁没有它们的分类数据），请选中后点“读取分类列表”。"));
    QCOMPARE(f.list->count(), 6);
    QCOMPARE(f.list->item(5)->text(), Q(u"s2.com(u2)"));
    QVERIFY(Find<QGroupBox>(f.window.get(), u"分组框网站列表")->title().startsWith(Q(u"EcShop网站列表(6)  ")));
    // A cancelled dialog imports nothing and says nothing.
    kc::gui::hooks::PushDialogResult(std::nullopt);
    f.Button(u"按钮导入")->click();
    QCOMPARE(f.list->count(), 6);
    QVERIFY(f.Messages().empty());
}

// A file without sites imports nothing and says so.
void SiteListEditorTest::aFileWithoutSitesImportsNothingAndSaysSo()
{
    SitesFixture f(1);
    const std::filesystem::path empty = f.home.Dir() / "empty.ini";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the import reads it.
    std::ofstream(empty) << "[other]\na=1\n";
    kc::gui::hooks::PushDialogResult(QString::fromStdString(empty.string()));
    f.Button(u"按钮导入")->click();
    const std::vector<QString> nothing = f.Messages();
    QCOMPARE(nothing.size(), size_t(1));
    QVERIFY(nothing[0].startsWith(Q(u"没有导入站点：")));
    QCOMPARE(f.list->count(), 1);
}

// Two exports into one folder each keep their own category trees, and an import takes the trees of its file.
void SiteListEditorTest::twoExportsIntoOneFolderKeepTheirTrees()
{
    // Two sites; each export below gives both the same tree.
    SitesFixture f(2);
    const auto treeOf = [](const char* name) {
        kc::sites::SiteConfig site;
        kc::ecshop::StoreCategories(site, {{In(name) + "[1]", 1, 1, -1, 0, 1}});
        return site.categoryData;
    };
    const std::string first = treeOf("甲");
    const std::string second = treeOf("乙");
    // Sets every site's tree, exports, and discards the success message so later checks start
    // empty.
    const auto exportWith = [&](const std::string& tree, const char* name) {
        for (kc::sites::SiteConfig& site : f.Sites().sites)
            site.categoryData = tree;
        const QString file = QString::fromStdString((f.home.Dir() / name).string());
        kc::gui::hooks::PushDialogResult(file);
        f.Button(u"按钮导出")->click();
        f.Messages();
        return file;
    };
    // Both exports share one folder; importing a then b must give rows 2 and 3 the first tree and
    // rows 4 and 5 the second.
    const QString a = exportWith(first, "a.ini");
    const QString b = exportWith(second, "b.ini");
    kc::gui::hooks::PushDialogResult(a);
    f.Button(u"按钮导入")->click();
    kc::gui::hooks::PushDialogResult(b);
    f.Button(u"按钮导入")->click();
    QCOMPARE(f.Sites().Count(), size_t(6));
    QCOMPARE(f.Sites().sites[2].categoryData, first);
    QCOMPARE(f.Sites().sites[3].categoryData, first);
    QCOMPARE(f.Sites().sites[4].categoryData, second);
    QCOMPARE(f.Sites().sites[5].categoryData, second);

    // A settings file (its trees in "inibin" beside it) imports with its trees too.
    f.window->ListEditor().ChangeRecord(0, [&](kc::sites::SiteConfig& site) { site.categoryData = first; });
    f.window->SaveSettingsIfChanged(false);
    kc::gui::hooks::PushDialogResult(QString::fromStdString(f.home.SettingsPath()));
    f.Button(u"按钮导入")->click();
    QVERIFY(f.Sites().Count() > 6);
    // Row 6 is the first imported site, the copy of row 0.
    QCOMPARE(f.Sites().sites[6].categoryData, f.Sites().sites[0].categoryData);
    f.Messages();
}

void SiteListEditorTest::anExportThatCannotBeWrittenSaysSo()
{
    SitesFixture f(2);
    // The parent folder does not exist, so writing the export fails.
    const QString file = QString::fromStdString((f.home.Dir() / "no such folder" / "export.ini").string());
    kc::gui::hooks::PushDialogResult(file);
    f.Button(u"按钮导出")->click();
    const std::vector<QString> messages = f.Messages();
    QCOMPARE(messages.size(), size_t(1));
    // The failure message begins with the target path.
    QVERIFY2(messages[0].startsWith(Q(u"导出站点配置失败：") + file), qPrintable(messages[0]));
    // The dialog opened in the run directory.
    QCOMPARE(kc::gui::hooks::TakeDialogs(),
        std::vector<QString>{Q(u"将站点配置文件导出|") + QString::fromStdString(f.home.Dir().string())});
}

// Generates main for this test class; because the Q_OBJECT class is declared in this file, its moc
// output is included below.
QTEST_MAIN(SiteListEditorTest)
#include "site_list_editor_test.moc"
