// WordPress sites in the window: the panel's kind, the controls a kind has no use for (disabled, each saying why)
// and the site list's kind beside each label, the kind saved with the site, the category tree read from a
// WordPress stand-in, and the batch tool creating and deleting its categories and trashing or deleting its posts.
#include "gui_test_support.h"

#include "backend/site_kind.h"
#include "gui/common/check_list_box.h"
#include "gui/ecshop/batch_tool_window.h"
#include "gui/main/main_window.h"
#include "gui/sites/category_tree_handlers.h"
#include "gui/sites/site_list_editor.h"
#include "gui/state/tree_items.h"
#include "platform/desktop.h"
#include "platform/event_pump.h"
#include "sites/site_list.h"
#include "wordpress/sandbox/wp_sandbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using kc::test::Find;
using kc::test::In;
using kc::test::Q;

namespace {

kc::sites::SiteConfig Shop()
{
    kc::sites::SiteConfig site;
    site.enabled = true;
    site.domain = "shop.example";
    site.user = "admin";
    site.password = "p";
    return site;
}

kc::sites::SiteConfig BlogOf(const std::string& domain, const std::string& password = "admin123")
{
    kc::sites::SiteConfig site;
    site.enabled = true;
    site.backEndKind = kc::backend::KindValue(kc::backend::SiteKind::kWordPress);
    site.domain = domain;
    site.user = "admin";
    site.password = password;
    return site;
}

// A window over sites, the first selected.
struct Fixture {
    kc::test::GuiHome home;
    std::unique_ptr<kc::gui::MainWindow> window;

    explicit Fixture(const std::vector<kc::sites::SiteConfig>& sites)
    {
        kc::sites::SiteList list;
        for (const kc::sites::SiteConfig& site : sites)
            list.Append(site);
        list.selectedLine = 0;
        kc::sites::SaveSites(home.Store(), list);
        Open();
    }
    void Open() { window = std::make_unique<kc::gui::MainWindow>(home.Store()); }
    template <class W> W* Get(const char16_t* name) { return Find<W>(window.get(), name); }
    kc::gui::CheckListBox* List() { return Get<kc::gui::CheckListBox>(u"选择列表框"); }
    void Select(int row) { List()->setCurrentRow(row); }
};

// The controls a WordPress site has no use for.
const char16_t* const kNotForWordPress[] = {u"编辑框后台", u"编辑框安全码", u"组合框编码", u"组合框商品ID方式",
    u"按钮输入商品ID组", u"编辑框商品ID数1", u"编辑框商品ID数2", u"按钮输入作者组", u"选择框推荐", u"选择框精选",
    u"组合框访问方式", u"超级链接框验证码", u"图片框验证码"};

} // namespace

class WordPressSitesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        kc::platform::SetEventPump([] { QCoreApplication::processEvents(); });
        kc::gui::CategoryTreeHandlers::SetDoneCaptionMs(0);
    }
    void cleanup() { kc::platform::SetEventPump({}); }

    void thePanelSaysWhatTheKindHasNoUseFor();
    void theKindIsSavedWithTheSite();
    void theCategoryTreeReadsAWordPressSite();
    void theBatchToolCreatesDeletesAndTrashes();
};

void WordPressSitesTest::thePanelSaysWhatTheKindHasNoUseFor()
{
    Fixture f({Shop(), BlogOf("blog.example")});
    // The list names each site's kind beside its label, which stays the site's name.
    QCOMPARE(f.List()->Badge(0), Q(u"EcShop"));
    QCOMPARE(f.List()->Badge(1), Q(u"WordPress"));
    QCOMPARE(f.List()->item(1)->text(), Q(u"blog.example(admin)"));
    auto* kind = f.Get<QComboBox>(u"组合框后台类型");
    QCOMPARE(kind->currentIndex(), 0);
    for (const char16_t* name : kNotForWordPress) {
        QVERIFY2(f.Get<QWidget>(name)->isEnabled(), qPrintable(QString::fromUtf16(name)));
        QVERIFY(!f.Get<QWidget>(name)->toolTip().contains(Q(u"WordPress")));
    }

    f.Select(1);
    QCOMPARE(kind->currentIndex(), 1);
    for (const char16_t* name : kNotForWordPress) {
        auto* control = f.Get<QWidget>(name);
        QVERIFY2(!control->isEnabled(), qPrintable(QString::fromUtf16(name)));
        QVERIFY2(control->toolTip().contains(Q(u"WordPress 网站")), qPrintable(control->toolTip()));
    }
    // The author list is kept, not sent: the tooltip says both.
    QVERIFY(f.Get<QPushButton>(u"按钮输入作者组")->toolTip().contains(Q(u"照样保存，但不会发送")));
    // What a WordPress site does use stays usable.
    for (const char16_t* name : {u"编辑框域名", u"编辑框用户", u"编辑框密码", u"选择框https", u"选择框置顶",
             u"按钮读取分类列表", u"选择框提取缩略图", u"选择框图片本地化"})
        QVERIFY2(f.Get<QWidget>(name)->isEnabled(), qPrintable(QString::fromUtf16(name)));

    // The kind chosen in the panel decides at once; back to EcShop, every control and its own tooltip return.
    kind->setCurrentIndex(0);
    for (const char16_t* name : kNotForWordPress)
        QVERIFY2(f.Get<QWidget>(name)->isEnabled(), qPrintable(QString::fromUtf16(name)));
    QCOMPARE(f.Get<QComboBox>(u"组合框后台类型")->toolTip(), Q(u"网站的类型：EcShop 网店的后台，或 WordPress 网站"));
    QVERIFY(f.Get<QLabel>(u"超级链接框验证码")->toolTip().isEmpty());
    // With random attributes, 推荐 and 精选 stay off for the kind's reason and the random one alike.
    kind->setCurrentIndex(1);
    f.Get<QCheckBox>(u"选择框随机属性")->setChecked(true);
    kind->setCurrentIndex(0);
    QVERIFY(!f.Get<QCheckBox>(u"选择框推荐")->isEnabled());
}

void WordPressSitesTest::theKindIsSavedWithTheSite()
{
    Fixture f({Shop(), Shop()});
    f.window->ListEditor().ChangeRecord(1, [](kc::sites::SiteConfig& site) { site.domain = "other.example"; });
    f.Get<QComboBox>(u"组合框后台类型")->setCurrentIndex(1);
    f.Select(1); // the panel goes into site 1 (the first) as the user leaves it
    QCOMPARE(f.window->Sites().sites[0].backEndKind, 1);
    QCOMPARE(f.List()->Badge(0), Q(u"WordPress"));
    f.window->SaveSettingsIfChanged(false, true);
    const std::string settings = kc::test::ReadFileBytes(f.home.Dir() / "Kestrune Courier.ini");
    QVERIFY(settings.find(In("后台类型=1")) != std::string::npos);
    // Written only for a site that is not a shop: the other site's section has no such key.
    QCOMPARE(settings.find(In("后台类型=0")), std::string::npos);

    f.Open();
    QCOMPARE(f.window->Sites().sites[0].backEndKind, 1);
    QCOMPARE(f.List()->Badge(0), Q(u"WordPress"));
    QCOMPARE(f.Get<QComboBox>(u"组合框后台类型")->currentIndex(), 0); // the window shows the line selected last
    f.Select(0);
    QCOMPARE(f.Get<QComboBox>(u"组合框后台类型")->currentIndex(), 1);
    QVERIFY(!f.Get<QLineEdit>(u"编辑框后台")->isEnabled());
}

void WordPressSitesTest::theCategoryTreeReadsAWordPressSite()
{
    kc::wordpress::WpSandboxOptions options;
    options.applicationPasswords = false; // the login password, over XML-RPC
    kc::wordpress::WpSandbox wp(options);
    QVERIFY(wp.Start());
    const std::string domain = wp.Url().substr(7);
    Fixture f({BlogOf(domain), BlogOf(domain, "typo")});
    f.List()->item(1)->setText(Q(u"x")); // not read here
    auto* tree = f.Get<QTreeWidget>(u"树型框");
    f.Get<QPushButton>(u"按钮读取分类列表")->click();
    const std::vector<kc::config::TreeItem> items = kc::gui::ReadTreeItems(tree);
    QCOMPARE(items.size(), size_t(5));
    int news = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].text == In("新闻[2]"))
            news = static_cast<int>(i);
        // Every WordPress category takes posts: none is locked.
        QVERIFY(items[i].checkState != kc::gui::kTreeLocked);
    }
    QVERIFY(news >= 0);
    bool child = false;
    for (const kc::config::TreeItem& item : items)
        child = child || (item.text == In("行业动态[3]") && item.parent == news);
    QVERIFY(child);

    // Its page is the site's category page, which every WordPress answers.
    std::vector<std::string> launched;
    kc::platform::SetLauncher([&](const std::vector<kc::platform::CommandLine>& alternatives) {
        launched.push_back(alternatives.front().back());
    });
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].value == 3) {
            kc::gui::SelectTreeIndex(tree, static_cast<int>(i));
            emit tree->itemActivated(kc::gui::TreeItemAt(tree, static_cast<int>(i)), 0);
        }
    }
    kc::platform::SetLauncher({});
    QCOMPARE(launched, std::vector<std::string>{wp.Url() + "/?cat=3"});

    // A wrong password: the failure viewer shows what the site answered.
    kc::gui::hooks::TakeDialogs();
    f.Select(1);
    f.Get<QPushButton>(u"按钮读取分类列表")->click();
    const std::vector<QString> viewers = kc::gui::hooks::TakeDialogs();
    QCOMPARE(viewers.size(), size_t(1));
    QVERIFY2(viewers[0].contains(Q(u"登录失败")), qPrintable(viewers[0]));
    const std::string page = kc::test::ReadFileBytes(f.home.Dir() / kc::text::NativePath(In("登录失败.htm")));
    QVERIFY(kc::text::ToUtf8(page).find("用户名或密码不正确") != std::string::npos);
}

void WordPressSitesTest::theBatchToolCreatesDeletesAndTrashes()
{
    kc::wordpress::WpSandbox wp; // an application password, over REST
    QVERIFY(wp.Start());
    const int first = wp.AddPost("一");
    const int second = wp.AddPost("二");
    Fixture f({BlogOf(wp.Url().substr(7), "abcd EFGH 1234 ijkl MNOP 5678")});
    emit f.Get<QLabel>(u"超级链接框批处理")->linkActivated(Q(u"#"));
    auto* tool = f.window->findChild<kc::gui::BatchToolWindow*>();
    QVERIFY(tool);
    auto* forGood = Find<QCheckBox>(tool, u"选择框彻底删除");
    QVERIFY(forGood->toolTip().contains(Q(u"回收站")));

    // Categories made under a parent, and a name that is there already refused with the site's words.
    kc::gui::hooks::PushDialogResult(Q(u"甲|关键字|描述\n新闻"));
    Find<QLineEdit>(tool, u"编辑框父栏ID")->setText(Q(u"0"));
    Find<QPushButton>(tool, u"按钮创建分类")->click();
    const std::vector<kc::wordpress::WpSandboxTerm> categories = wp.Categories();
    QCOMPARE(categories.back().name, std::string("甲"));
    std::vector<QString> views = kc::gui::hooks::TakeDialogs();
    QCOMPARE(views.size(), size_t(3));
    QVERIFY2(views[1].contains(Q(u" 成功 1 个；失败 1 个")), qPrintable(views[1]));

    // Articles go to the trash by default, and for good when asked.
    auto* from = Find<QLineEdit>(tool, u"编辑框起始ID");
    auto* to = Find<QLineEdit>(tool, u"编辑框终止ID");
    from->setText(QString::number(first));
    to->setText(QString::number(first));
    Find<QPushButton>(tool, u"按钮删除文章")->click();
    QCOMPARE(wp.Post(first)->status, std::string("trash"));
    QCOMPARE(kc::test::MessageTexts().back(),
        Q(u"确定要删除 ID 从 ") + from->text() + Q(u" 到 ") + to->text() + Q(u" 的文章吗？"));
    forGood->setChecked(true);
    to->setText(QString::number(second));
    Find<QPushButton>(tool, u"按钮删除文章")->click();
    QVERIFY(kc::test::MessageTexts().back().contains(Q(u"彻底删除")));
    QVERIFY(!wp.Post(first).has_value());
    QVERIFY(!wp.Post(second).has_value());

    // Categories deleted for good; the default one stays, with the site's reason.
    kc::gui::hooks::TakeDialogs();
    Find<QLineEdit>(tool, u"编辑框起始ID1")->setText(Q(u"1"));
    Find<QLineEdit>(tool, u"编辑框终止ID1")->setText(QString::number(categories.back().id));
    Find<QPushButton>(tool, u"按钮删除分类")->click();
    QCOMPARE(wp.Categories().size(), size_t(1));
    QCOMPARE(wp.Categories()[0].id, 1);
    views = kc::gui::hooks::TakeDialogs();
    QCOMPARE(views.size(), size_t(2));
    QVERIFY2(views[1].startsWith(Q(u"删除失败的分类：|")) && views[1].contains(Q(u"rest_cannot_delete")),
        qPrintable(views[1]));
}

QTEST_MAIN(WordPressSitesTest)
#include "wordpress_sites_test.moc"
