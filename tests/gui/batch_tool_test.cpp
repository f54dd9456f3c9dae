// The batch tool window against sandbox shops: the walk over the sites in each scope, the back-end
// operations with their confirmations, progress captions, stop press and closing views, a modal window of
// the main window that holds nothing up, the site-list operations (import, read every tree, copy settings),
// one operation at a time, and the window's state.
#include "gui_test_support.h"

#include "config/item_list.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/common/check_list_box.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/main/main_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/site_list_editor.h"
#include "gui/sites/site_panel.h"
#include "platform/event_pump.h"
#include "sites/site_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// Shop records hold names and keywords as internal text, so each value goes through ToUtf8 first
// and the tests compare against plain UTF-8 literals.
std::string Utf8(const std::string& internal)
{
    return kc::text::ToUtf8(internal);
}

// Three shops on hosts of their own, one site each (all checked), the first selected, and the batch tool
// opened from the main window's link.
struct BatchFixture {
    // Holds the settings store the sites are saved into before the main window is built; tests
    // also use its directory for files they write.
    kc::test::GuiHome home;
    // One shop per site, appended together with the site, so shops[i] serves Sites().sites[i].
    std::vector<std::unique_ptr<kc::ecshop::SandboxShop>> shops;
    std::unique_ptr<kc::gui::MainWindow> window;
    // Stays null when a shop fails to start, because the constructor then returns before any
    // window is made.
    kc::gui::BatchToolWindow* tool = nullptr;

    // Three sites by default; tests that need only one shop pass 1, which keeps the sandbox
    // traffic small.
    explicit BatchFixture(int sites = 3)
    {
        kc::sites::SiteList list;
        for (int i = 0; i < sites; ++i) {
            kc::ecshop::SandboxOptions options;
            options.host = "127.0.0." + std::to_string(i + 1);
            // The shops start with no categories, which is why a later test counts exactly one
            // added parent plus three categories from files as 4.
            options.demoData = false;
            auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
            // A failed start leaves shops shorter than asked and window and tool null; tests
            // detect this through f.tool or f.shops.size().
            if (!shop->Start())
                return;
            kc::sites::SiteConfig site;
            site.enabled = true;
            // host:port is what the site list stores, so each site's requests reach the port its
            // shop actually bound.
            site.domain = options.host + ":" + std::to_string(shop->Port());
            site.adminDir = options.adminDir;
            site.user = options.user;
            site.password = options.password;
            site.fileFilter = "*.txt";
            list.Append(site);
            shops.push_back(std::move(shop));
        }
        // The first line is selected, so the default scope, the current site, means site 0.
        list.selectedLine = 0;
        // The sites are saved before the window is constructed on the same store, so the window
        // starts with all of them in its list.
        kc::sites::SaveSites(home.Store(), list);
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
        // Emitting linkActivated stands for a click on the link; the tool opens as a child of the
        // main window, which is how findChild finds it next.
        emit Find<QLabel>(window.get(), u"超级链接框批处理")->linkActivated(Q(u"#"));
        tool = window->findChild<kc::gui::BatchToolWindow*>();
    }
    // Looks widgets up by object name inside the tool window only, so names shared with the main
    // window are not confused.
    template <class W> W* Get(const char16_t* name) { return Find<W>(tool, name); }
    void Scope(const char16_t* name) { Get<QRadioButton>(name)->setChecked(true); }
    // TakeMessages drains the hook's queue, so each call returns only the messages shown since the
    // previous call.
    std::vector<QString> Messages()
    {
        std::vector<QString> texts;
        for (const kc::gui::MessageRequest& message : kc::gui::hooks::TakeMessages())
            texts.push_back(message.text);
        return texts;
    }
    std::vector<std::string> CategoriesOf(size_t shop) const
    {
        std::vector<std::string> names;
        for (const kc::ecshop::SandboxCategory& category : shops[shop]->Categories())
            names.push_back(Utf8(category.name));
        return names;
    }
    // rfind(prefix, 0) == 0 is a starts-with test, so query strings after the prefix don't stop a
    // request from counting.
    size_t RequestsTo(size_t shop, const std::string& prefix) const
    {
        size_t count = 0;
        for (const kc::ecshop::SandboxRequest& request : shops[shop]->Requests())
            count += request.target.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

} // namespace

class BatchToolTest : public QObject {
    Q_OBJECT

private slots:
    // The pump runs Qt events while an operation works inside click(), which is what lets the
    // QTimer callbacks in these tests fire in the middle of a batch.
    void init()
    {
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
    }
    // Cleared after each test so no pump refers to a test's state once that test is over.
    void cleanup() { kc::platform::SetEventPump({}); }

    void opensWithItsControlsAndKeepsItsState();
    void deletesArticlesInBatchesOnTheCheckedSites();
    void currentScopeWithoutASelectionDoesNothing();
    void categoriesSpreadOverTheSitesAndFailuresAreListed();
    void categoriesFromFilesNamedAfterTheirParent();
    void aPressStopsTheRunningDeletion();
    void refusedDeletionsAreListedWithTheShopsReason();
    void aModalWindowOfTheMainWindowHoldsNoBatchUp();
    void aSecondOperationWaitsForTheFirst();
    void importAddsSitesAndListsTheLinesItCouldNotAdd();
    void importedSitesWhoseReadFailsGetNoTree();
    void readAllSkipsSitesAlreadyRead();
    void copyGivesTheShownSitesOptionsButNotLoginOrTree();
};

void BatchToolTest::opensWithItsControlsAndKeepsItsState()
{
    BatchFixture f(1);
    QVERIFY(f.tool);
    QVERIFY(f.tool->isVisible());
    QCOMPARE(f.tool->windowTitle(), Q(u"批处理工具"));
    QCOMPARE(f.Get<QLineEdit>(u"编辑框终止ID")->text(), Q(u"500"));
    QCOMPARE(f.Get<QLineEdit>(u"编辑框分类数2")->text(), Q(u"10"));
    QCOMPARE(f.Get<QPushButton>(u"按钮批量读取")->text(), Q(u"批量读取已有站点的分类列表"));
    QVERIFY(f.Get<QRadioButton>(u"单选框选定")->isChecked());
    // The count boxes follow the spread.
    QVERIFY(!f.Get<QLineEdit>(u"编辑框分类数1")->isEnabled());
    f.Get<QComboBox>(u"组合框分类方式")->setCurrentIndex(1);
    QVERIFY(f.Get<QLineEdit>(u"编辑框分类数1")->isEnabled());
    // The two tool buttons open their windows, owned by this one.
    f.Get<QPushButton>(u"按钮汉字拼音转换器")->click();
    f.Get<QPushButton>(u"按钮随机文本生成器")->click();
    // Only direct children that are top-level windows are counted, so the two tool windows must be
    // parented to the batch tool and shown.
    const QList<QWidget*> children = f.tool->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(
        std::count_if(children.begin(), children.end(), [](QWidget* w) { return w->isWindow() && w->isVisible(); }), 2);

    // Closed after a change: the state is stored and the settings count as changed.
    f.Get<QLineEdit>(u"编辑框终止ID")->setText(Q(u"900"));
    // Cleared first, so the check after close can only pass if closing the tool marked the
    // settings changed.
    f.window->SettingsDirty() = false;
    f.tool->close();
    QVERIFY(f.window->SettingsDirty());
    // Runs pending deferred deletions so the closed tool is destroyed before the link is used
    // again and findChild cannot return the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit Find<QLabel>(f.window.get(), u"超级链接框批处理")->linkActivated(Q(u"#"));
    auto* again = f.window->findChild<kc::gui::BatchToolWindow*>();
    QVERIFY(again);
    QCOMPARE(Find<QLineEdit>(again, u"编辑框终止ID")->text(), Q(u"900"));
    // The first count box being enabled shows that the spread index chosen earlier was restored
    // along with the end ID.
    QVERIFY(Find<QLineEdit>(again, u"编辑框分类数1")->isEnabled());
}

void BatchToolTest::deletesArticlesInBatchesOnTheCheckedSites()
{
    BatchFixture f;
    QCOMPARE(f.shops.size(), size_t(3));
    // Site 1 is unchecked, so the checked-sites scope covers sites 0 and 2 only.
    f.window->Controls().siteList->SetChecked(1, false);
    f.Scope(u"单选框勾选");
    // With 100 articles per batch, IDs 1 to 250 take three batch requests per site: 1-100, 101-200
    // and 201-250.
    f.Get<QLineEdit>(u"编辑框终止ID")->setText(Q(u"250"));
    f.Get<QPushButton>(u"按钮删除文章")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"确定要删除 ID 从 1 到 250 的文章吗？")});
    QCOMPARE(f.RequestsTo(0, "/admin/article.php?act=batch_remove"), size_t(3));
    QCOMPARE(f.RequestsTo(1, "/admin/article.php?act=batch_remove"), size_t(0));
    QCOMPARE(f.RequestsTo(2, "/admin/article.php?act=batch_remove"), size_t(3));
    // Each result view arrives as its title, a bar, then its body.
    const std::vector<QString> views = kc::gui::hooks::TakeDialogs();
    QCOMPARE(views.size(), size_t(1));
    const QString domain0 = kc::gui::ToQString(f.window->Sites().sites[0].domain);
    const QString domain2 = kc::gui::ToQString(f.window->Sites().sites[2].domain);
    QCOMPARE(views[0],
        Q(u"全部删除完成！|") + domain0 + Q(u" 已删除 3 批\n") + domain2 + Q(u" 已删除 3 批\n\n\n(每批 100 篇)"));
    QCOMPARE(f.Get<QPushButton>(u"按钮删除文章")->text(), Q(u"批量删除文章"));
    // The walk showed the last site it worked on; the list and the scope are usable again.
    QCOMPARE(f.window->Controls().siteList->currentRow(), 2);
    QVERIFY(f.window->Controls().siteGroup->isEnabled());
    QVERIFY(f.Get<QRadioButton>(u"单选框全部")->isEnabled());

    // Cancel at the question sends nothing.
    f.shops[0]->ClearRequests();
    // The next question gets Cancel, so the deletion must stop before sending anything and show no
    // result view.
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Cancel);
    f.Get<QPushButton>(u"按钮删除文章")->click();
    QCOMPARE(f.shops[0]->Requests().size(), size_t(0));
    QVERIFY(kc::gui::hooks::TakeDialogs().empty());
}

void BatchToolTest::currentScopeWithoutASelectionDoesNothing()
{
    BatchFixture f(1);
    // SelectLine(-1) leaves no line selected, so the current-site scope has no site to walk; the
    // summary still appears, with an empty body.
    f.window->ListEditor().SelectLine(-1);
    f.Get<QPushButton>(u"按钮删除分类")->click();
    QCOMPARE(f.shops[0]->Requests().size(), size_t(0));
    QCOMPARE(kc::gui::hooks::TakeDialogs(), std::vector<QString>{Q(u"全部删除完成！|")});
}

void BatchToolTest::categoriesSpreadOverTheSitesAndFailuresAreListed()
{
    BatchFixture f;
    // Site 2 already has c5, so creating it there is the one expected failure.
    f.shops[2]->AddCategory(In("c5")); // the third site's first entry exists already
    f.Scope(u"单选框全部");
    f.Get<QComboBox>(u"组合框分类方式")->setCurrentIndex(1);
    f.Get<QLineEdit>(u"编辑框分类数1")->setText(Q(u"2"));
    // Two lines per site, taken in order and wrapping at the end: site 0 gets c1 and c2, site 1
    // gets c3 and c4, site 2 gets c5 (which fails) and then c1 again.
    f.Get<QLineEdit>(u"编辑框分类数2")->setText(Q(u"2"));
    // The queued dialog result is the list the operation asks for; the fourth field of c2's line,
    // beyond keywords and description, is dropped.
    kc::gui::hooks::PushDialogResult(Q(u"c1\nc2|kw|desc|dropped\nc3\nc4\nc5"));
    f.Get<QPushButton>(u"按钮创建分类")->click();
    QCOMPARE(f.CategoriesOf(0), (std::vector<std::string>{"c1", "c2"}));
    QCOMPARE(f.CategoriesOf(1), (std::vector<std::string>{"c3", "c4"}));
    QCOMPARE(f.CategoriesOf(2), (std::vector<std::string>{"c5", "c1"}));
    QCOMPARE(Utf8(f.shops[0]->Categories()[1].keywords), std::string("kw"));
    const std::vector<QString> views = kc::gui::hooks::TakeDialogs();
    QCOMPARE(views.size(), size_t(3)); // the list's input, the summary, the failures
    QVERIFY(views[0].startsWith(Q(u"创建分类|")));
    QVERIFY2(views[1].startsWith(Q(u"创建结束，有失败：失败 1 个|")), qPrintable(views[1]));
    QVERIFY(views[1].contains(Q(u" 成功 1 个；失败 1 个\n")));
    const QString domain2 = kc::gui::ToQString(f.window->Sites().sites[2].domain);
    QCOMPARE(views[2], Q(u"失败的分类：|站点 ") + domain2 + Q(u" 创建失败的分类数据：\nc5\n\n\n"));
    // The list typed is the next input's start.
    QCOMPARE(f.Get<QPlainTextEdit>(u"编辑框分类列表")->toPlainText(), Q(u"c1\nc2|kw|desc|dropped\nc3\nc4\nc5"));
}

void BatchToolTest::categoriesFromFilesNamedAfterTheirParent()
{
    BatchFixture f(1);
    const int parent = f.shops[0]->AddCategory(In("新闻"));
    // A file named after a category ID puts its lines under that category, and the CRLF splits it
    // into two names; a file whose name is not an ID puts its line at the top level.
    const auto under = f.home.Dir() / (std::to_string(parent) + ".txt");
    const auto top = f.home.Dir() / "abc.txt";
    kc::test::WriteFileBytes(under, In("国内\r\n国际"));
    kc::test::WriteFileBytes(top, In("专题"));
    kc::gui::hooks::PushDialogResult(
        QString::fromStdString(under.string()) + Q(u"\n") + QString::fromStdString(top.string()));
    // A context-menu request on the create button takes the categories from files rather than from
    // a typed list.
    emit f.Get<QPushButton>(u"按钮创建分类")->customContextMenuRequested({});
    const auto categories = f.shops[0]->Categories();
    // Four categories: the parent, the two lines from its file, and the top-level one.
    QCOMPARE(categories.size(), size_t(4));
    QCOMPARE(categories[1].parentId, parent);
    QCOMPARE(categories[2].parentId, parent);
    QCOMPARE(Utf8(categories[3].name), std::string("专题"));
    QCOMPARE(categories[3].parentId, 0);
}

void BatchToolTest::aPressStopsTheRunningDeletion()
{
    BatchFixture f(1);
    for (int i = 0; i < 5; ++i)
        f.shops[0]->AddCategory(In(("c" + std::to_string(i)).c_str()));
    auto* button = f.Get<QPushButton>(u"按钮删除分类");
    // Such a high end ID would keep the walk busy for a long time, so only the stop press can end
    // it quickly.
    f.Get<QLineEdit>(u"编辑框终止ID1")->setText(Q(u"100000"));
    QString captionAfterPress;
    // Once the walk has logged in and removed some ids, a second press asks it to stop.
    QTimer poll;
    // The poll fires through the event pump while the first click is still running; after five
    // successes it presses once more and records the caption at that moment.
    connect(&poll, &QTimer::timeout, button, [&] {
        if (captionAfterPress.isEmpty() && button->text().contains(Q(u"成功 5 个"))) {
            button->click();
            captionAfterPress = button->text();
        }
    });
    poll.start(1);
    button->click();
    QCOMPARE(captionAfterPress, Q(u"正在停止中.."));
    QCOMPARE(button->text(), Q(u"批量删除分类"));
    // Fewer than 1000 remove requests out of a range of 100000 shows the walk stopped soon after
    // the press.
    QVERIFY(f.RequestsTo(0, "/admin/articlecat.php?is_ajax=1&act=remove") < 1000);
    // The summary; the ids tried after the fifth before the stop was seen (none there) follow in a view of
    // their own.
    const std::vector<QString> views = kc::gui::hooks::TakeDialogs();
    QVERIFY(!views.empty() && views.size() <= 2);
    QVERIFY2(views[0].startsWith(Q(u"删除已停止，这是停止前的结果：|")), qPrintable(views[0]));
    QVERIFY2(views[0].contains(Q(u" 成功 5 个")), qPrintable(views[0]));
    if (views.size() == 2)
        QVERIFY2(views[1].startsWith(Q(u"删除失败的分类：|")), qPrintable(views[1]));
}

void BatchToolTest::refusedDeletionsAreListedWithTheShopsReason()
{
    BatchFixture f(1);
    const int kept = f.shops[0]->AddCategory(In("父"));
    // A child under the kept category makes the shop refuse to delete it, and the shop's reason
    // appears in the failure list.
    f.shops[0]->AddCategory(In("子"), kept);
    f.Get<QLineEdit>(u"编辑框起始ID1")->setText(QString::number(kept));
    // Start and end are the same ID, so exactly one deletion is tried.
    f.Get<QLineEdit>(u"编辑框终止ID1")->setText(QString::number(kept));
    f.Get<QPushButton>(u"按钮删除分类")->click();
    const QString domain = kc::gui::ToQString(f.window->Sites().sites[0].domain);
    QCOMPARE(kc::gui::hooks::TakeDialogs(),
        (std::vector<QString>{Q(u"删除结束，有失败：失败 1 个|") + domain + Q(u" 成功 0 个；失败 1 个\n"),
            Q(u"删除失败的分类：|") + domain + Q(u" 分类ID ") + QString::number(kept)
                + Q(u"：该分类下还有子分类，不能删除。\n")}));
}

void BatchToolTest::aModalWindowOfTheMainWindowHoldsNoBatchUp()
{
    BatchFixture f;
    f.Scope(u"单选框全部");
    f.Get<QLineEdit>(u"编辑框终止ID")->setText(Q(u"250"));
    // True once every shop has received its three batch requests for IDs 1 to 250.
    const auto allSent = [&] {
        for (size_t shop = 0; shop < f.shops.size(); ++shop) {
            if (f.RequestsTo(shop, "/admin/article.php?act=batch_remove") != 3)
                return false;
        }
        return true;
    };
    // Once the batch runs, a modal window of the main window opens ("疑点说明" is one) and its event loop runs
    // on top of the batch's; it closes when every site has had its batches, or fails the test after 20 s.
    bool doneUnderModal = false;
    // A zero-delay timer fires only when events are processed, here inside the running batch, so
    // the modal's exec loop is nested on top of the batch's.
    QTimer::singleShot(0, f.window.get(), [&] {
        QDialog modal(f.window.get());
        modal.setWindowTitle(Q(u"疑点说明"));
        modal.setModal(true);
        QTimer poll;
        connect(&poll, &QTimer::timeout, &modal, [&] {
            if (allSent())
                modal.accept();
        });
        poll.start(5);
        // If the batch stalls under the modal, the rejection after 20 s leaves doneUnderModal
        // false and the test fails.
        QTimer::singleShot(20000, &modal, &QDialog::reject);
        doneUnderModal = modal.exec() == QDialog::Accepted;
    });
    f.Get<QPushButton>(u"按钮删除文章")->click();
    QVERIFY(doneUnderModal);
    const std::vector<QString> views = kc::gui::hooks::TakeDialogs();
    QCOMPARE(views.size(), size_t(1));
    // A single summary listing all three sites, each with three batches.
    QCOMPARE(views[0].count(Q(u" 已删除 3 批")), qsizetype(3));
    QCOMPARE(f.Get<QPushButton>(u"按钮删除文章")->text(), Q(u"批量删除文章"));
    QVERIFY(f.window->Controls().siteGroup->isEnabled());
}

void BatchToolTest::aSecondOperationWaitsForTheFirst()
{
    BatchFixture f(1);
    auto* deleteArticles = f.Get<QPushButton>(u"按钮删除文章");
    f.Get<QLineEdit>(u"编辑框终止ID")->setText(Q(u"100"));
    bool refused = false;
    // This fires inside the running deletion; an unchanged caption on the second button means the
    // second operation never started.
    QTimer::singleShot(0, f.tool, [&] {
        f.Get<QPushButton>(u"按钮删除分类")->click();
        refused = f.Get<QPushButton>(u"按钮删除分类")->text() == Q(u"批量删除分类");
    });
    deleteArticles->click();
    QVERIFY(refused);
    const std::vector<QString> messages = f.Messages();
    QCOMPARE(messages.size(), size_t(2)); // the question, then the refusal of the second operation
    QVERIFY(messages[1].startsWith(Q(u"另一个批处理操作正在进行")));
    // No category request at all reached the shop, so the refused operation sent nothing.
    QCOMPARE(f.RequestsTo(0, "/admin/articlecat.php"), size_t(0));
}

void BatchToolTest::importAddsSitesAndListsTheLinesItCouldNotAdd()
{
    BatchFixture f(1);
    f.shops[0]->AddCategory(In("新闻"));
    auto* tree = f.window->Controls().categoryTree;
    f.window->CategoryTree().OnReadButton(true); // the shown site has a tree, unchecked
    QCOMPARE(tree->topLevelItemCount(), 1);
    // With select-all on, imported sites get every ordinary category of the copied tree checked.
    f.Get<QCheckBox>(u"选择框全选分类列表")->setChecked(true);
    // Four lines: one with only a domain, one with an empty domain that must fail, one whose
    // seventh field is 真 and one whose seventh field is yes; only the 真 line ends up with HTTPS.
    const QString lines = Q(u"127.0.0.9:1\n|u|p\n127.0.0.9:2|u2|p2||||真\n127.0.0.9:3|u3|p3||||yes");
    kc::gui::hooks::PushDialogResult(lines);
    f.Get<QPushButton>(u"按钮批量导入")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"导入完成：导入了 3 个站点，现在总共有 4 个站点")});
    QCOMPARE(kc::gui::hooks::TakeDialogs().back(), Q(u"这是导入失败的站点信息：||u|p\n"));
    const kc::sites::SiteList& sites = f.window->Sites();
    QCOMPARE(sites.Count(), size_t(4));
    // Only a domain: the login and the tree of the site shown before, every ordinary category checked.
    QCOMPARE(sites.sites[1].user, sites.sites[0].user);
    QVERIFY(!sites.sites[1].categoryIds.empty());
    // Site 0 had its tree read unchecked, and the import leaves it that way.
    QVERIFY(sites.sites[0].categoryIds.empty());
    QVERIFY(sites.sites[2].useHttps);
    QVERIFY(!sites.sites[3].useHttps);
    // The last imported site becomes the current row.
    QCOMPARE(f.window->Controls().siteList->currentRow(), 3);
    QCOMPARE(f.Get<QPushButton>(u"按钮批量导入")->text(), Q(u"批量导入站点"));

    // Lines of sites that are there already, and one without a domain: nothing is added, each is listed.
    const QString again = Q(u"127.0.0.9:2|u2|p2\n|x|y");
    kc::gui::hooks::PushDialogResult(again);
    f.Get<QPushButton>(u"按钮批量导入")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"导入完成：导入了 0 个站点，现在总共有 4 个站点")});
    QCOMPARE(kc::gui::hooks::TakeDialogs().back(), Q(u"这是导入失败的站点信息：|") + again + Q(u"\n"));
    // The panel shows the selected site again, not the last line that failed.
    QCOMPARE(f.window->Panel().ReadPanel().domain, std::string("127.0.0.9:3"));
    QCOMPARE(f.window->Panel().ReadPanel().user, std::string("u3"));
}

void BatchToolTest::importedSitesWhoseReadFailsGetNoTree()
{
    BatchFixture f(1);
    f.shops[0]->AddCategory(In("新闻"));
    f.window->CategoryTree().OnReadButton(true); // the site shown before has a tree
    // With this box checked the import also reads each new site's tree, which fails for both lines
    // here.
    f.Get<QCheckBox>(u"选择框读取分类列表")->setChecked(true);
    f.Get<QCheckBox>(u"选择框全选分类列表")->setChecked(true);
    // A shop that refuses the login, and an address where nothing answers.
    const QString refused = kc::gui::ToQString(f.window->Sites().sites[0].domain) + Q(u"|nobody|wrong");
    const QString lines = refused + Q(u"\n127.0.0.9:1|u|p");
    kc::gui::hooks::PushDialogResult(lines);
    f.Get<QPushButton>(u"按钮批量导入")->click();
    const std::vector<QString> messages = f.Messages();
    QCOMPARE(messages.size(), size_t(1));
    QVERIFY2(messages[0].startsWith(Q(u"导入完成：导入了 2 个站点，现在总共有 3 个站点\r\n")), qPrintable(messages[0]));
    QVERIFY(messages[0].contains(Q(u"没能读取分类列表")));
    QCOMPARE(kc::gui::hooks::TakeDialogs().back(), Q(u"这些站点已导入，但没能读取分类列表：|") + lines + Q(u"\n"));
    const kc::sites::SiteList& sites = f.window->Sites();
    QCOMPARE(sites.Count(), size_t(3));
    // Neither imported site gets tree data or checked IDs, although select-all is on; site 0 keeps
    // the tree it read earlier.
    for (size_t i : {1, 2}) {
        QVERIFY2(sites.sites[i].categoryData.empty(), qPrintable(QString::number(i)));
        QCOMPARE(sites.sites[i].categoryIds, std::string());
    }
    QVERIFY(!sites.sites[0].categoryData.empty());
}

void BatchToolTest::readAllSkipsSitesAlreadyRead()
{
    BatchFixture f;
    for (const auto& shop : f.shops)
        shop->AddCategory(In("新闻"));
    // Reads only the shown site's tree, so site 0 counts as already read and sites 1 and 2 do not.
    f.window->CategoryTree().OnReadButton(true);
    f.window->SaveSettingsIfChanged(false);
    // Cleared so that any request counted afterwards can only come from the batch read.
    f.shops[0]->ClearRequests();
    f.Scope(u"单选框全部");
    f.Get<QCheckBox>(u"选择框跳过已读站点")->setChecked(true);
    f.Get<QCheckBox>(u"选择框全选分类列表")->setChecked(true);
    f.Get<QPushButton>(u"按钮批量读取")->click();
    QCOMPARE(f.Messages(), (std::vector<QString>{Q(u"确定要读取全部网站的分类列表？"), Q(u"批量读取完成！")}));
    // Skipping site 0 means not one request reached its shop.
    QCOMPARE(f.shops[0]->Requests().size(), size_t(0));
    const kc::sites::SiteList& sites = f.window->Sites();
    QVERIFY(sites.sites[0].categoryIds.empty()); // read before, and skipped: still unchecked
    QVERIFY(!sites.sites[1].categoryIds.empty());
    QVERIFY(!sites.sites[2].categoryIds.empty());
}

void BatchToolTest::copyGivesTheShownSitesOptionsButNotLoginOrTree()
{
    BatchFixture f;
    // The current-site scope is no target.
    f.Get<QPushButton>(u"按钮复制站点配置")->click();
    QCOMPARE(f.Messages(), std::vector<QString>{Q(u"请选择批处理网站为勾选网站或全部网站")});

    // Site 1 gets a tree with ID 5 checked, so the test can show that copying leaves a target's
    // tree and checked IDs alone.
    f.window->ListEditor().ChangeRecord(1, [](kc::sites::SiteConfig& site) {
        kc::ecshop::StoreCategories(site, {{In("新闻[5]"), 5, 1, -1, 0, kc::ecshop::kCategoryChecked}});
    });
    const kc::sites::SiteConfig before = f.window->Sites().sites[1];
    // These fields belong to the main window's panel for the shown site 0, the source of the copy.
    Find<QLineEdit>(f.window.get(), u"编辑框更新数量")->setText(Q(u"7"));
    Find<QLineEdit>(f.window.get(), u"编辑框文件过滤")->setText(Q(u"*.htm"));
    f.Scope(u"单选框全部");
    f.Get<QPushButton>(u"按钮复制站点配置")->click();
    QCOMPARE(f.Messages(),
        (std::vector<QString>{
            Q(u"确定要将当前站点配置（不包括登录信息和分类列表），复制到全部网站？"), Q(u"批量复制完成！")}));
    const kc::sites::SiteList& sites = f.window->Sites();
    for (size_t i = 0; i < 3; ++i) {
        // The quota of 7 and the filter typed on site 0 reach every site, site 0 included.
        QCOMPARE(sites.sites[i].articleQuota, 7);
        QCOMPARE(sites.sites[i].fileFilter, std::string("*.htm"));
    }
    // Site 1 keeps its own domain, tree and checked ID 5.
    QCOMPARE(sites.sites[1].domain, before.domain);
    QCOMPARE(sites.sites[1].categoryData, before.categoryData);
    QCOMPARE(sites.sites[1].categoryIds, std::string("5"));
}

// QTEST_MAIN creates the application and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(BatchToolTest)
#include "batch_tool_test.moc"
