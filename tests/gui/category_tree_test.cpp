// The category tree of the main window: the read button against sandbox shops and a shop without a list, its
// captions, the marks it keeps, the failure viewer, the clicks and buttons that check items, the shop's
// category page, and the tree kept with its site (through commits, saves and a restart).
#include "gui_test_support.h"

#include "config/config_store.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "gui/common/check_list_box.h"
#include "gui/common/message_box.h"
#include "gui/common/qt_text.h"
#include "gui/main/main_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/site_list_editor.h"
#include "gui/state/tree_items.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "sites/site_list.h"
#include "support/fake_http_server.h"
#include "text/literal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

// Check states of the tree's items in index order.
QList<int> Checks(QTreeWidget* tree)
{
    QList<int> checks;
    for (const kc::config::TreeItem& item : kc::gui::ReadTreeItems(tree))
        checks << static_cast<int>(item.checkState);
    return checks;
}

// A window over sites given as records, the first selected.
struct TreeFixture {
    kc::test::GuiHome home;
    std::unique_ptr<kc::gui::MainWindow> window;
    QTreeWidget* tree = nullptr;
    QPushButton* read = nullptr;

    explicit TreeFixture(const std::vector<kc::sites::SiteConfig>& sites)
    {
        kc::sites::SiteList seed;
        for (const kc::sites::SiteConfig& site : sites)
            seed.Append(site);
        seed.selectedLine = 0;
        kc::sites::SaveSites(home.Store(), seed);
        Open();
    }
    void Open()
    {
        window = std::make_unique<kc::gui::MainWindow>(home.Store());
        tree = Find<QTreeWidget>(window.get(), u"树型框");
        read = Find<QPushButton>(window.get(), u"按钮读取分类列表");
    }
    kc::sites::SiteList& Sites() { return window->Sites(); }
    void SelectLine(int row) { Find<kc::gui::CheckListBox>(window.get(), u"选择列表框")->setCurrentRow(row); }
    QPoint LabelOf(int index)
    {
        const QRect rect = tree->visualItemRect(kc::gui::TreeItemAt(tree, index));
        return {rect.right() - 4, rect.center().y()};
    }
    QPoint CheckBoxOf(int index)
    {
        QTreeWidgetItem* item = kc::gui::TreeItemAt(tree, index);
        QStyleOptionViewItem option;
        option.initFrom(tree->viewport());
        option.rect = tree->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text(0);
        return tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree).center();
    }
};

kc::sites::SiteConfig SiteOf(const kc::ecshop::SandboxShop& shop, const std::string& ids)
{
    kc::sites::SiteConfig site;
    site.enabled = true;
    site.domain = "127.0.0.1:" + std::to_string(shop.Port());
    site.adminDir = shop.Options().adminDir;
    site.user = shop.Options().user;
    site.password = shop.Options().password;
    site.securityCode = shop.Options().securityCode;
    site.siteEncoding = shop.Options().encoding == kc::ecshop::SandboxEncoding::kUtf8 ? 0 : 1;
    site.categoryIds = ids;
    return site;
}

// A shop with "新闻" > "行业", a locked "系统" and "知识".
std::unique_ptr<kc::ecshop::SandboxShop> StartShop(kc::ecshop::SandboxEncoding encoding)
{
    kc::ecshop::SandboxOptions options;
    options.encoding = encoding;
    options.demoData = false;
    auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
    const int news = shop->AddCategory(In("新闻"));
    shop->AddCategory(In("行业"), news);
    shop->AddCategory(In("系统"), 0, kc::ecshop::kCategorySystem);
    shop->AddCategory(In("知识"));
    return shop->Start() ? std::move(shop) : nullptr;
}

// A shop on a loopback host of its own with ordinary categories of the given names, in that order.
std::unique_ptr<kc::ecshop::SandboxShop> StartShopAt(const std::string& host, const std::vector<const char*>& names)
{
    kc::ecshop::SandboxOptions options;
    options.host = host;
    options.demoData = false;
    auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
    for (const char* name : names)
        shop->AddCategory(In(name));
    return shop->Start() ? std::move(shop) : nullptr;
}

// The item texts of a site's stored tree.
QStringList TreeTexts(const kc::sites::SiteConfig& site)
{
    QStringList texts;
    for (const kc::ecshop::CategoryItem& item :
        kc::ecshop::CategoriesOfTree(kc::config::SplitTreeItems(site.categoryData)))
        texts << kc::gui::ToQString(item.text);
    return texts;
}

// Records each caption the read button shows while the read waits for the shop.
struct CaptionLog {
    explicit CaptionLog(QPushButton* button)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, button] {
            if (captions.isEmpty() || captions.last() != button->text())
                captions << button->text();
        });
        timer.start(1);
    }
    QTimer timer;
    QStringList captions;
};

} // namespace

class CategoryTreeTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        kc::gui::CategoryTreeHandlers::SetDoneCaptionMs(0);
        // As in the program: a read waiting for the shop lets the window's events run.
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
    }
    void cleanup() { kc::platform::SetEventPump({}); }
    void readFillsTheTreeKeepsMarksAndSurvivesARestart_data();
    void readFillsTheTreeKeepsMarksAndSurvivesARestart();
    void aFailedLoginShowsTheAnswerAndKeepsTheTree();
    void aShopWithoutAListIsTriedThreeTimesAndAPressStopsIt();
    void aReadGoesToItsSiteWhenTheUserMovesOn();
    void aFailedReadNeverReplacesTheStoredTreeOrTicks();
    void ticksOfVanishedCategoriesGoOnlyWhenTheUserSays();
    void editsElsewhereNeverLoseTheIdsOfASiteWithoutATree();
    void theEmptyListsHintGivesEachSiteItsOwnTree();
    void clicksMoveALoneMarkAndShiftChecksARange();
    void lockedItemsAndTheSelectionButtons();
    void openingAnItemShowsTheShopsCategoryPage();
};

void CategoryTreeTest::readFillsTheTreeKeepsMarksAndSurvivesARestart_data()
{
    QTest::addColumn<bool>("gbk");
    QTest::newRow("GBK shop") << true;
    QTest::newRow("UTF-8 shop") << false;
}

void CategoryTreeTest::readFillsTheTreeKeepsMarksAndSurvivesARestart()
{
    QFETCH(bool, gbk);
    auto shop = StartShop(gbk ? kc::ecshop::SandboxEncoding::kGbk : kc::ecshop::SandboxEncoding::kUtf8);
    QVERIFY(shop);
    // "行业" (2) was checked before; 404 is gone from the shop.
    TreeFixture f({SiteOf(*shop, "2,404")});
    QVERIFY(f.read->isEnabled());
    QCOMPARE(f.tree->topLevelItemCount(), 0);

    f.read->click();
    QCOMPARE(f.read->text(), Q(u"读取分类列表"));
    QCOMPARE(f.tree->topLevelItemCount(), 3);
    // 404 is no longer in the shop: the user was asked (and answered 确定) before its tick went.
    const std::vector<kc::gui::MessageRequest> asked = kc::gui::hooks::TakeMessages();
    QCOMPARE(asked.size(), size_t(1));
    QVERIFY(asked[0].text.contains(Q(u"[404]")));
    QCOMPARE(asked[0].buttons, kc::gui::Buttons::OkCancel);
    QCOMPARE(kc::gui::TreeItemAt(f.tree, 0)->text(0), Q(u"新闻[1]"));
    QCOMPARE(kc::gui::TreeItemAt(f.tree, 1)->parent(), kc::gui::TreeItemAt(f.tree, 0));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 1, 2, 0}));
    QVERIFY(kc::gui::TreeItemAt(f.tree, 0)->isExpanded());
    QVERIFY(kc::gui::hooks::TakeDialogs().empty());

    // The tree goes into the site with the next commit, and the file keeps it across a restart.
    f.window->SaveSettingsIfChanged(false);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("2"));
    QVERIFY(std::filesystem::exists(f.home.Dir() / "inibin"));
    const std::string data = f.Sites().sites[0].categoryData;
    f.window.reset();
    f.home.Store().Open(f.home.SettingsPath(), kc::config::OpenMode::InMemory);
    f.Open();
    QCOMPARE(f.Sites().sites[0].categoryData, data);
    QCOMPARE(Checks(f.tree), (QList<int>{0, 1, 2, 0}));

    // A new read keeps the marks the user made since.
    f.window->CategoryTree().SetChecks(kc::ecshop::CategoryChecks::Invert);
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 1}));
    shop->AddCategory(In("新的"));
    f.read->click();
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 1, 0}));
}

void CategoryTreeTest::aFailedLoginShowsTheAnswerAndKeepsTheTree()
{
    auto shop = StartShop(kc::ecshop::SandboxEncoding::kUtf8);
    QVERIFY(shop);
    TreeFixture f({SiteOf(*shop, "1")});
    f.read->click();
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 0}));

    Find<QLineEdit>(f.window.get(), u"编辑框密码")->setText(Q(u"wrong"));
    shop->ClearRequests();
    f.read->click();
    QCOMPARE(f.read->text(), Q(u"读取分类列表"));
    const std::vector<QString> viewers = kc::gui::hooks::TakeDialogs();
    QCOMPARE(viewers.size(), size_t(1));
    QVERIFY(viewers[0].startsWith(Q(u"127.0.0.1:") + QString::number(shop->Port()) + Q(u"(admin)登录失败")));
    QCOMPARE(shop->Requests().size(), size_t(2)); // two logins, no read
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 0}));

    // The batch tool's reads open no viewer.
    QCOMPARE(f.window->CategoryTree().OnReadButton(true), kc::ecshop::CategoryReadOutcome::LoginFailed);
    QVERIFY(kc::gui::hooks::TakeDialogs().empty());
}

void CategoryTreeTest::aShopWithoutAListIsTriedThreeTimesAndAPressStopsIt()
{
    kc::test::FakeHttpServer server;
    QVERIFY(server.IsRunning());
    kc::test::FakeAnswer welcome = kc::test::FakeAnswer::Text("<title>ECSHOP 管理中心</title>");
    welcome.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    server.On("/admin/privilege.php", welcome.WithDelay(std::chrono::milliseconds(40)));
    server.On("/admin/articlecat.php",
        kc::test::FakeAnswer::Text("<html>maintenance</html>").WithDelay(std::chrono::milliseconds(40)));
    kc::sites::SiteConfig site;
    site.domain = "127.0.0.1:" + std::to_string(server.Port());
    site.adminDir = "admin";
    site.user = "admin";
    site.password = "p";
    site.categoryIds = "5";
    TreeFixture f({site});
    kc::gui::CategoryTreeHandlers::SetDoneCaptionMs(50);

    CaptionLog log(f.read);
    f.read->click();
    QCOMPARE(log.captions.first(), Q(u"正在读取分类列表.."));
    QVERIFY(log.captions.contains(Q(u"重试(1)读取分类列表")));
    QVERIFY(log.captions.contains(Q(u"重试(2)读取分类列表")));
    QCOMPARE(log.captions.last(), Q(u"读取完成"));
    QCOMPARE(f.read->text(), Q(u"读取分类列表"));
    QCOMPARE(f.tree->topLevelItemCount(), 0);
    QVERIFY(kc::gui::hooks::TakeDialogs().empty());

    // A press during the read announces the stop, and the read ends before its next attempt.
    server.ClearRequests();
    QTimer::singleShot(10, f.read, [&f] { f.read->click(); });
    f.read->click();
    QCOMPARE(f.read->text(), Q(u"读取分类列表"));
    size_t reads = 0;
    for (const kc::test::RecordedRequest& request : server.Requests())
        reads += request.path == "/admin/articlecat.php";
    QCOMPARE(reads, size_t(1));
    // The site keeps the ids it had.
    f.window->SaveSettingsIfChanged(false);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("5"));
}

void CategoryTreeTest::aReadGoesToItsSiteWhenTheUserMovesOn()
{
    auto shop = StartShop(kc::ecshop::SandboxEncoding::kGbk);
    QVERIFY(shop);
    kc::sites::SiteConfig other = SiteOf(*shop, "4");
    other.user = "someone";
    TreeFixture f({SiteOf(*shop, "1"), other});
    kc::ecshop::SandboxFaults slow;
    slow.delayShare = 1;
    slow.delayMs = 60;
    shop->SetFaults(slow);
    QTimer::singleShot(20, f.window.get(), [&f] { f.SelectLine(1); });
    f.read->click();
    // The panel shows the second site, which was not read; the first site got its tree.
    QCOMPARE(f.tree->topLevelItemCount(), 0);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("1"));
    QCOMPARE(
        kc::ecshop::CategoriesOfTree(kc::config::SplitTreeItems(f.Sites().sites[0].categoryData)).size(), size_t(4));
    QVERIFY(f.Sites().sites[1].categoryData.empty());
}

// A site with its tree and ticks; a wrong domain typed over it and a read that fails take the tree out of view
// (it is no tree of the typed shop), but never from the site: typed back, the panel shows it again; committed
// under the new domain, the site keeps it all the same.
void CategoryTreeTest::aFailedReadNeverReplacesTheStoredTreeOrTicks()
{
    auto shop = StartShop(kc::ecshop::SandboxEncoding::kUtf8);
    QVERIFY(shop);
    kc::sites::SiteConfig other = SiteOf(*shop, "");
    other.user = "someone";
    TreeFixture f({SiteOf(*shop, "1,4"), other});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.read->click();
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 1}));
    f.window->SaveSettingsIfChanged(false);
    const std::string tree = f.Sites().sites[0].categoryData;
    auto* domain = Find<QLineEdit>(f.window.get(), u"编辑框域名");
    const QString right = domain->text();
    const auto typeDomain = [&](const QString& text) {
        domain->setFocus();
        domain->selectAll();
        QTest::keyClicks(domain, text);
    };

    for (const bool typeBack : {true, false}) {
        typeDomain(Q(u"127.0.0.1:1")); // nothing listens there
        f.read->click();
        QCOMPARE(kc::gui::hooks::TakeDialogs().size(), size_t(1)); // the failed login
        QCOMPARE(f.tree->topLevelItemCount(), 0);
        if (typeBack) {
            typeDomain(right);
            QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 1}));
        }
        f.SelectLine(1);
        const kc::sites::SiteConfig& site = f.Sites().sites[0];
        QCOMPARE(site.domain, typeBack ? std::string(right.toStdString()) : std::string("127.0.0.1:1"));
        QCOMPARE(site.categoryData, tree);
        QCOMPARE(site.categoryIds, std::string("1,4"));
        f.SelectLine(0);
        QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 2, 1}));
        f.window->SaveSettingsIfChanged(false);
        QVERIFY(kc::gui::hooks::TakeMessages().empty());
    }
    // The settings file holds them too.
    kc::config::ConfigStore& store = f.home.Store();
    store.SelectSection(kc::text::FromUtf8("站点序号_1"));
    QCOMPARE(store.ReadText(kc::text::FromUtf8("分类ID")), std::string("1,4"));
}

// A read whose list lacks ticked categories asks first; "取消" keeps the tree and ticks as they were.
void CategoryTreeTest::ticksOfVanishedCategoriesGoOnlyWhenTheUserSays()
{
    auto shop = StartShop(kc::ecshop::SandboxEncoding::kGbk);
    QVERIFY(shop);
    TreeFixture f({SiteOf(*shop, "2,404")});
    kc::gui::hooks::PushAnswer(kc::gui::Answer::Cancel);
    f.read->click();
    QCOMPARE(kc::gui::hooks::TakeMessages().size(), size_t(1));
    QCOMPARE(f.tree->topLevelItemCount(), 0);
    f.window->SaveSettingsIfChanged(false);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("2,404"));

    // The batch tool's read does not ask: it drops the tick and tells which it dropped.
    QCOMPARE(f.window->CategoryTree().OnReadButton(true), kc::ecshop::CategoryReadOutcome::Read);
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    QCOMPARE(f.window->CategoryTree().LastDroppedChecks(), QStringList{Q(u"[404]")});
    QCOMPARE(Checks(f.tree), (QList<int>{0, 1, 2, 0}));
    // Nothing vanished: nothing is asked.
    f.read->click();
    QVERIFY(kc::gui::hooks::TakeMessages().empty());
    QVERIFY(f.window->CategoryTree().LastDroppedChecks().isEmpty());
}

void CategoryTreeTest::editsElsewhereNeverLoseTheIdsOfASiteWithoutATree()
{
    kc::sites::SiteConfig first;
    first.domain = "a.com";
    first.user = "u";
    first.password = "p";
    first.categoryIds = "3,7";
    kc::sites::SiteConfig second = first;
    second.domain = "b.com";
    second.categoryIds = "9";
    TreeFixture f({first, second});
    Find<QLineEdit>(f.window.get(), u"编辑框内容摘要数1")->setText(Q(u"150"));
    Find<QLineEdit>(f.window.get(), u"编辑框内容摘要数2")->setText(Q(u"180"));
    f.SelectLine(1);
    QCOMPARE(f.Sites().sites[0].descMin, 150);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("3,7"));
    // The second site's ids are the ones its panel stands for, also for a copy made from it.
    Find<QLineEdit>(f.window.get(), u"编辑框域名")->setText(Q(u"c.com"));
    Find<QPushButton>(f.window.get(), u"按钮添加")->click();
    QCOMPARE(f.Sites().Count(), size_t(3));
    QCOMPARE(f.Sites().sites[2].categoryIds, std::string("9"));
    f.window->SaveSettingsIfChanged(false);
    QCOMPARE(f.Sites().sites[1].categoryIds, std::string("9"));
}

// The hint of the empty list: fill in a site, "添加", "读取分类列表", tick, and on to the next site typed over
// the panel. Each site ends with its own shop's tree and ticks, whether the next one is read after "添加" or
// before it.
void CategoryTreeTest::theEmptyListsHintGivesEachSiteItsOwnTree()
{
    auto a = StartShopAt("127.0.0.1", {"新闻", "行业", "知识"});
    auto b = StartShopAt("127.0.0.2", {"促销", "新品"});
    auto c = StartShopAt("127.0.0.3", {"公告", "帮助"});
    QVERIFY(a && b && c);
    TreeFixture f({});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    auto* domain = Find<QLineEdit>(f.window.get(), u"编辑框域名");
    auto* password = Find<QLineEdit>(f.window.get(), u"编辑框密码");
    auto* add = Find<QPushButton>(f.window.get(), u"按钮添加");
    const auto typeSite = [&](const kc::ecshop::SandboxShop& shop) {
        domain->setFocus();
        domain->selectAll();
        QTest::keyClicks(domain, QString::fromStdString(shop.Options().host + ":" + std::to_string(shop.Port())));
        password->setText(QString::fromStdString(shop.Options().password));
    };
    const auto tick
        = [&](int index) { QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.CheckBoxOf(index)); };

    typeSite(*a);
    add->click();
    f.read->click();
    tick(0);
    tick(2);
    QCOMPARE(Checks(f.tree), (QList<int>{1, 0, 1}));

    // The next site, read after "添加": a tree of its own, without the first site's ticks.
    typeSite(*b);
    QVERIFY(QMetaObject::invokeMethod(&f.window->AutoSaveTimer(), "timeout"));
    add->click();
    f.read->click();
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0}));
    tick(1);

    // The third, read before "添加": the tree stays with the panel and goes into the new site.
    typeSite(*c);
    f.read->click();
    QCOMPARE(f.tree->topLevelItemCount(), 2);
    tick(0);
    add->click();
    QVERIFY(kc::gui::hooks::TakeMessages().empty());

    f.window->SaveSettingsIfChanged(false);
    const kc::sites::SiteList& sites = f.Sites();
    QCOMPARE(sites.Count(), size_t(3));
    QCOMPARE(TreeTexts(sites.sites[0]), (QStringList{Q(u"新闻[1]"), Q(u"行业[2]"), Q(u"知识[3]")}));
    QCOMPARE(sites.sites[0].categoryIds, std::string("1,3"));
    QCOMPARE(TreeTexts(sites.sites[1]), (QStringList{Q(u"促销[1]"), Q(u"新品[2]")}));
    QCOMPARE(sites.sites[1].categoryIds, std::string("2"));
    QCOMPARE(TreeTexts(sites.sites[2]), (QStringList{Q(u"公告[1]"), Q(u"帮助[2]")}));
    QCOMPARE(sites.sites[2].categoryIds, std::string("1"));

    // A read that fails for a new site typed over the panel keeps no other shop's tree for it.
    domain->setFocus();
    domain->selectAll();
    QTest::keyClicks(domain, Q(u"127.0.0.3:") + QString::number(c->Port()));
    Find<QLineEdit>(f.window.get(), u"编辑框用户")->setText(Q(u"nobody"));
    f.read->click();
    QCOMPARE(kc::gui::hooks::TakeDialogs().size(), size_t(1)); // the refused login's answer
    QCOMPARE(f.tree->topLevelItemCount(), 0);
    add->click();
    QCOMPARE(sites.Count(), size_t(4));
    QVERIFY(sites.sites[3].categoryData.empty());
    QCOMPARE(sites.sites[3].categoryIds, std::string());
    QCOMPARE(sites.sites[2].categoryIds, std::string("1"));
}

void CategoryTreeTest::clicksMoveALoneMarkAndShiftChecksARange()
{
    kc::sites::SiteConfig site;
    site.domain = "a.com";
    site.user = "u";
    site.password = "p";
    std::vector<kc::ecshop::CategoryItem> items;
    for (int id = 1; id <= 6; ++id)
        items.push_back({In("分类") + "[" + std::to_string(id) + "]", id, 1, -1, 0, 0});
    kc::ecshop::StoreCategories(site, items);
    TreeFixture f({site});
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.LabelOf(1));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 1, 0, 0, 0, 0}));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.LabelOf(2));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0, 1, 0, 0, 0}));
    // Shift is read when the selection changes; the handler is given it as the user held it.
    f.window->CategoryTree().OnItemSelected(4, true);
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0, 1, 1, 1, 0}));
    // With several marks a click on a label changes nothing; the check box toggles its own item only.
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.LabelOf(0));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0, 1, 1, 1, 0}));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.CheckBoxOf(5));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0, 1, 1, 1, 1}));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.CheckBoxOf(2));
    QCOMPARE(Checks(f.tree), (QList<int>{0, 0, 0, 1, 1, 1}));
    QCOMPARE(f.tree->currentItem(), kc::gui::TreeItemAt(f.tree, 0));
    f.window->SaveSettingsIfChanged(false);
    QCOMPARE(f.Sites().sites[0].categoryIds, std::string("4,5,6"));
}

void CategoryTreeTest::lockedItemsAndTheSelectionButtons()
{
    kc::sites::SiteConfig site;
    site.domain = "a.com";
    site.user = "u";
    site.password = "p";
    kc::ecshop::StoreCategories(
        site, {{In("甲[1]"), 1, 1, -1, 0, 1}, {In("系统[2]"), 2, 1, -1, 1, 2}, {In("乙[3]"), 3, 1, -1, 0, 0}});
    TreeFixture f({site});
    // Whatever changes a locked item's box, it goes back.
    kc::gui::TreeItemAt(f.tree, 1)->setCheckState(0, Qt::Checked);
    QCOMPARE(Checks(f.tree), (QList<int>{1, 2, 0}));
    const struct {
        const char16_t* button;
        QList<int> after;
    } presses[] = {{u"按钮反选", {0, 2, 1}}, {u"按钮全选", {1, 2, 1}}, {u"按钮不选", {0, 2, 0}}};
    for (const auto& press : presses) {
        Find<QPushButton>(f.window.get(), press.button)->click();
        QCOMPARE(Checks(f.tree), press.after);
    }
}

void CategoryTreeTest::openingAnItemShowsTheShopsCategoryPage()
{
    kc::sites::SiteConfig site;
    site.domain = "a.com";
    site.user = "u";
    site.password = "p";
    kc::ecshop::StoreCategories(site, {{In("甲[1]"), 1, 1, -1, 0, 0}, {In("乙[12]"), 12, 1, -1, 0, 0}});
    TreeFixture f({site});
    std::vector<std::vector<std::string>> launched;
    kc::platform::SetLauncher([&](const std::vector<kc::platform::CommandLine>& alternatives) {
        for (const kc::platform::CommandLine& line : alternatives)
            launched.push_back(line);
    });
    // The panel's own, uncommitted domain and https box are used.
    Find<QLineEdit>(f.window.get(), u"编辑框域名")->setText(Q(u" HTTP://Shop.example/ "));
    Find<QCheckBox>(f.window.get(), u"选择框https")->setChecked(true);
    kc::gui::SelectTreeIndex(f.tree, 1);
    emit f.tree->itemActivated(kc::gui::TreeItemAt(f.tree, 1), 0);
    kc::platform::SetLauncher({});
    QCOMPARE(launched.size(), size_t(1));
    QCOMPARE(launched[0].back(), std::string("https://Shop.example/article_cat.php?id=12"));
}

QTEST_MAIN(CategoryTreeTest)
#include "category_tree_test.moc"
