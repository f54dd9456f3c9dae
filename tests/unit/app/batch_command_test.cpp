// The batch command as a process against sandbox shops that record every request: categories created
// from files in both spreads, articles deleted in batches, categories deleted, sites imported from lines,
// settings copied, the confirmation, and the exit status for each outcome.
#include "config/config_store.h"
#include "config/item_list.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using kc::text::FromUtf8;

using kc::test::Courier;

// Sandbox names are in the program's internal form, which the tests create with FromUtf8. This
// turns them back, so expectations can be plain UTF-8 literals.
std::string Utf8(const std::string& internal)
{
    return kc::text::ToUtf8(internal);
}

// Three shops on hosts of their own (a GBK one in the middle), one site each, and a fourth site whose shop
// does not answer.
class BatchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shop i listens on 127.0.0.(i+1), and only the middle shop is GBK. Without demo data each
        // shop starts with no categories, so CategoriesOf lists only what a test created.
        for (int i = 0; i < 3; ++i) {
            kc::ecshop::SandboxOptions options;
            options.encoding = i == 1 ? kc::ecshop::SandboxEncoding::kGbk : kc::ecshop::SandboxEncoding::kUtf8;
            options.host = "127.0.0." + std::to_string(i + 1);
            options.demoData = false;
            auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
            ASSERT_TRUE(shop->Start());
            m_shops.push_back(std::move(shop));
        }
        // Sites 1 to 3 of the list, as the --site option counts, are shops 0 to 2 in order.
        kc::sites::SiteList list;
        for (int i = 0; i < 3; ++i)
            list.Append(SiteOf(*m_shops[i]));
        // A fourth site whose shop does not answer (nothing listens on that host).
        kc::sites::SiteConfig gone = SiteOf(*m_shops[0]);
        gone.domain = "127.0.0.4:" + std::to_string(m_shops[0]->Port());
        list.Append(gone);
        // The import and copy tests look for these two values of site 1: k1 must be passed on,
        // while the tree "tree" must not reach a site of another shop.
        list.sites[0].keywordsSource = "k1";
        list.sites[0].categoryData = "tree";
        list.selectedLine = 0;
        Save(list);
    }

    kc::sites::SiteConfig SiteOf(const kc::ecshop::SandboxShop& shop)
    {
        kc::sites::SiteConfig site;
        site.enabled = true;
        site.domain = shop.Options().host + ":" + std::to_string(shop.Port());
        site.adminDir = shop.Options().adminDir;
        site.user = shop.Options().user;
        site.password = shop.Options().password;
        // The site encoding follows the shop: 1 for GBK, 0 for UTF-8.
        site.siteEncoding = shop.Options().encoding == kc::ecshop::SandboxEncoding::kGbk ? 1 : 0;
        return site;
    }

    std::string Home() const { return m_home.Path().string(); }
    // This is the file name the command looks for inside --home.
    std::string SettingsPath() const { return kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"); }
    void Save(const kc::sites::SiteList& list)
    {
        kc::config::ConfigStore store;
        // The file is loaded into memory here, and store.Save writes the list back to disk.
        store.Open(SettingsPath(), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }
    kc::sites::SiteList Saved() const
    {
        kc::config::ConfigStore store;
        store.Open(SettingsPath(), kc::config::OpenMode::InMemory);
        kc::sites::SiteList list;
        kc::sites::LoadSites(store, list);
        return list;
    }
    std::string File(const std::string& name, const std::string& bytes)
    {
        const auto path = m_home.File(name);
        kc::test::WriteFileBytes(path, bytes);
        return path.string();
    }
    // The names of a shop's categories with their parents, "name<parent", in list order.
    std::vector<std::string> CategoriesOf(size_t shop) const
    {
        std::vector<std::string> names;
        for (const kc::ecshop::SandboxCategory& category : m_shops[shop]->Categories())
            names.push_back(Utf8(category.name) + "<" + std::to_string(category.parentId));
        return names;
    }
    // The bodies of the requests a shop received for one page.
    std::vector<std::string> BodiesTo(size_t shop, const std::string& target) const
    {
        std::vector<std::string> bodies;
        for (const kc::ecshop::SandboxRequest& request : m_shops[shop]->Requests()) {
            if (request.target == target)
                bodies.push_back(request.body);
        }
        return bodies;
    }

    std::vector<std::unique_ptr<kc::ecshop::SandboxShop>> m_shops;
    kc::test::TempDir m_home;
};

// The fifth line, c5, is followed by c1 again, so the spread wraps round.
TEST_F(BatchCommand, EachSiteTakesTheNextShareOfTheListInTheDifferentSpread)
{
    // Five lines for three sites taking two each: site 1 gets c1 c2, site 2 c3 c4, and site 3 c5
    // and then c1 again. Each line is name|keywords|description.
    const std::string list = File("list.txt", "c1\nc2\nc3|kw|desc|dropped\nc4\nc5\n");
    Courier courier({"batch", "create-categories", "--home", Home(), "--site", "1", "--site", "2", "--site", "3",
        "--from-file", list, "--mode", "different", "--count", "2-2", "--sites", "3"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_EQ(CategoriesOf(0), (std::vector<std::string>{"c1<0", "c2<0"}));
    EXPECT_EQ(CategoriesOf(1), (std::vector<std::string>{"c3<0", "c4<0"}));
    EXPECT_EQ(CategoriesOf(2), (std::vector<std::string>{"c5<0", "c1<0"}));
    // Three fields at most, the rest dropped.
    const kc::ecshop::SandboxCategory c3 = m_shops[1]->Categories()[0];
    EXPECT_EQ(Utf8(c3.keywords), "kw");
    EXPECT_EQ(Utf8(c3.description), "desc");
    EXPECT_NE(courier.out.find(" 成功 2 个；失败 0 个\n"), std::string::npos) << courier.out;
}

TEST_F(BatchCommand, FilesNamedAfterTheirParentAndAFailedSite)
{
    // AddCategory returns the new id, and the file is named after it, so --parent-from-name puts
    // its lines under that category. abc.txt names no number, so its lines go to the top.
    const int parent = m_shops[0]->AddCategory(FromUtf8("新闻"));
    const std::string under = File(std::to_string(parent) + ".txt", "国内\n国际|要闻\n");
    const std::string top = File("abc.txt", FromUtf8("新闻\n专题\n")); // GBK bytes: read as GBK
    Courier courier({"batch", "create-categories", "--home", Home(), "--site", "1", "--site", "4", "--from-file", under,
        "--from-file", top, "--parent-from-name", "--show-in-nav"});
    // Status 1 comes from the refused 新闻 and from site 4's failed login, while the other three
    // categories are still created.
    EXPECT_EQ(courier.Wait(), 1) << courier.err;
    EXPECT_EQ(CategoriesOf(0),
        (std::vector<std::string>{
            "新闻<0", "国内<" + std::to_string(parent), "国际<" + std::to_string(parent), "专题<0"}));
    // 新闻 exists at the top already: refused, and listed under its site.
    EXPECT_NE(courier.out.find(" 成功 3 个；失败 1 个\n"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find(" 分类 新闻：分类 新闻 已经存在\n"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find(" 登录失败\n"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find("创建失败的分类数据：\n新闻\n"), std::string::npos) << courier.out;
    // Each create request sent to site 1 carries the flag set by --show-in-nav.
    for (const std::string& body : BodiesTo(0, "/admin/articlecat.php"))
        EXPECT_NE(body.find("&show_in_nav=1&"), std::string::npos) << body;
}

TEST_F(BatchCommand, CategoriesFromSeveralFilesStandardInputAndTypedLines)
{
    const std::string first = File("first.txt", "f1\n");
    const std::string second = File("second.txt", "f2\n");
    // One option, several files; standard input ("-"); typed lines, also several after one option.
    Courier courier({"batch", "create-categories", "--home", Home(), "--site", "1", "--from-file", first, "-", second,
                        "--category", "t1|kw", "t2", "--parent", "0", "--category", "t3"},
        std::string("s1\r\ns2\r\n"));
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_EQ(CategoriesOf(0), (std::vector<std::string>{"f1<0", "s1<0", "s2<0", "f2<0", "t1<0", "t2<0", "t3<0"}));
    // Index 4 is t1, the first typed line, whose second field became its keywords.
    EXPECT_EQ(Utf8(m_shops[0]->Categories()[4].keywords), "kw");
    EXPECT_NE(courier.out.find(" 成功 7 个；失败 0 个\n"), std::string::npos) << courier.out;
}

TEST_F(BatchCommand, ArticlesGoInBatchesOfAHundredEitherWay)
{
    const struct {
        const char* ids;
        std::vector<size_t> batches;
        const char* first;
        const char* last;
    } cases[] = {
        {"1-250", {100, 100, 50}, "checkboxes%5B%5D=1&", "checkboxes%5B%5D=250&"},
        {"250-1", {100, 100, 50}, "checkboxes%5B%5D=250&", "checkboxes%5B%5D=1&"},
        {"7-7", {1}, "checkboxes%5B%5D=7&", "checkboxes%5B%5D=7&"},
    };
    for (const auto& c : cases) {
        // Clearing first, so each case counts only the requests of its own run.
        m_shops[0]->ClearRequests();
        Courier courier({"batch", "delete-articles", "--home", Home(), "--site", "1", "--ids", c.ids, "--yes"});
        EXPECT_EQ(courier.Wait(), 0) << courier.err;
        const std::vector<std::string> bodies = BodiesTo(0, "/admin/article.php?act=batch_remove");
        ASSERT_EQ(bodies.size(), c.batches.size()) << c.ids;
        for (size_t b = 0; b < bodies.size(); ++b) {
            size_t count = 0;
            for (size_t at = bodies[b].find("checkboxes"); at != std::string::npos;
                 at = bodies[b].find("checkboxes", at + 1))
                ++count;
            EXPECT_EQ(count, c.batches[b]) << c.ids << " batch " << b;
        }
        // Each body starts with '&' and then the first id, and the last batch ends with the last
        // id followed by the batch-remove action. A reversed range therefore starts at 250.
        EXPECT_EQ(bodies.front().rfind("&", 0), 0u);
        EXPECT_EQ(bodies.front().find(c.first), 1u) << bodies.front().substr(0, 60);
        EXPECT_NE(bodies.back().find(std::string(c.last) + "act=batch&type=button_remove"), std::string::npos);
        EXPECT_NE(
            courier.out.find(" 已删除 " + std::to_string(c.batches.size()) + " 批\n(每批 100 篇)\n"), std::string::npos)
            << courier.out;
    }
}

TEST_F(BatchCommand, DeletionsAskFirstAndCategoriesCountWhatTheShopRemoved)
{
    const int parent = m_shops[0]->AddCategory(FromUtf8("甲"));
    const int child = m_shops[0]->AddCategory(FromUtf8("乙"), parent);
    // Without a terminal and without --yes nothing is deleted.
    const std::string ids = std::to_string(child) + "-" + std::to_string(parent);
    Courier asked({"batch", "delete-categories", "--home", Home(), "--site", "1", "--ids", ids});
    // Status 2, with the reason naming --yes, and the shop still holds both categories.
    EXPECT_EQ(asked.Wait(), 2);
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    EXPECT_EQ(m_shops[0]->Categories().size(), 2u);

    // Counting down: the child goes first, then its parent has none left.
    Courier courier({"batch", "delete-categories", "--home", Home(), "--site", "1", "--ids", ids, "--yes"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_TRUE(m_shops[0]->Categories().empty());
    EXPECT_NE(courier.out.find(" 成功 2 个；失败 0 个\n"), std::string::npos) << courier.out;
    // A parent with a child stays, and counts as a failure.
    const int again = m_shops[0]->AddCategory(FromUtf8("丙"));
    m_shops[0]->AddCategory(FromUtf8("丁"), again);
    // A range of one id that still has a child: the shop refuses it, so the status is 1.
    Courier refused({"batch", "delete-categories", "--home", Home(), "--site", "1", "--ids",
        std::to_string(again) + "-" + std::to_string(again), "--yes"});
    EXPECT_EQ(refused.Wait(), 1) << refused.err;
    // The count, then the id with the shop's reason under it.
    EXPECT_NE(refused.out.find(" 成功 0 个；失败 1 个\n127.0.0.1:" + std::to_string(m_shops[0]->Port()) + " 分类ID "
                  + std::to_string(again) + "：该分类下还有子分类，不能删除。\n"),
        std::string::npos)
        << refused.out;
}

TEST_F(BatchCommand, ImportedLinesTakeTheSourceSitesSettingsForWhatTheyLeaveOut)
{
    // The third shop's site leaves the list, so that the import can add it again.
    const kc::sites::SiteList before = Saved();
    kc::sites::SiteList list;
    for (size_t i : {0, 1, 3})
        list.Append(before.sites[i]);
    list.selectedLine = 0;
    Save(list);
    kc::ecshop::SandboxShop& shop = *m_shops[2];
    shop.AddCategory(FromUtf8("新闻"));
    const std::string domain = "127.0.0.3:" + std::to_string(shop.Port());
    // Only a domain; an empty domain; https by "真", then by other text; a whole line for a shop that answers.
    // The first three name shops that do not answer.
    const std::string lines = File("sites.txt",
        "127.0.0.9:1\r\n|u|p\r\n127.0.0.9:2|u2|p2||||真\r\n127.0.0.9:3|u3|p3||||yes\r\n" + domain
            + "|admin|admin123|0|admin||假|/srv/a|*.txt|0|3|0.5|1|真\r\n");
    Courier courier({"batch", "import-sites", "--home", Home(), "--lines", lines, "--from-site", "1",
        "--read-categories", "--check-all"});
    EXPECT_EQ(courier.Wait(), 1) << courier.err;
    // Four of the five lines import, so the three kept sites become seven.
    EXPECT_NE(courier.out.find("导入完成：导入了 4 个站点，现在总共有 7 个站点\n"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find("这是导入失败的站点信息：\n|u|p\n"), std::string::npos) << courier.out;

    kc::sites::SiteList saved = Saved();
    ASSERT_EQ(saved.Count(), 7u);
    // The first imported line gave only a domain, so its login and keywords source come from
    // --from-site 1.
    const kc::sites::SiteConfig& only = saved.sites[3];
    EXPECT_EQ(only.domain, "127.0.0.9:1");
    EXPECT_EQ(only.user, "admin"); // the source site's login and other settings
    EXPECT_EQ(only.keywordsSource, "k1");
    // Its shop did not answer: no tree, rather than the source site's tree of another shop.
    EXPECT_EQ(only.categoryData, "");
    EXPECT_EQ(only.categoryIds, "");
    EXPECT_NE(courier.err.find("的分类列表没能读取，导入时没有分类"), std::string::npos);
    // The seventh field decides https, and only 真 sets it.
    EXPECT_TRUE(saved.sites[4].useHttps);
    EXPECT_FALSE(saved.sites[5].useHttps);
    const kc::sites::SiteConfig& full = saved.sites[6];
    EXPECT_EQ(full.articleDir, "/srv/a");
    EXPECT_EQ(full.articleQuota, 3);
    EXPECT_FLOAT_EQ(full.intervalMin, 0.5f);
    EXPECT_TRUE(full.deleteAfter);
    // The shop's tree was read into the new site that reaches a shop, every ordinary category checked.
    const auto tree = kc::ecshop::CategoriesOfTree(kc::config::SplitTreeItems(full.categoryData));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].checkState, kc::ecshop::kCategoryChecked);
    EXPECT_TRUE(saved.lines[6].checked);

    // The same lines again: every site is there already.
    Courier twice({"batch", "import-sites", "--home", Home(), "--lines", lines, "--from-site", "1"});
    EXPECT_EQ(twice.Wait(), 1) << twice.err;
    EXPECT_NE(twice.out.find("导入了 0 个站点，现在总共有 7 个站点"), std::string::npos) << twice.out;
    EXPECT_EQ(Saved().Count(), 7u);
}

TEST_F(BatchCommand, CopyGivesEverythingButLoginAndTree)
{
    kc::sites::SiteList list = Saved();
    list.sites[0].fileFilter = "*.htm";
    list.sites[0].articleQuota = 9;
    list.sites[1].categoryData = "other tree";
    list.sites[1].categoryIds = "5";
    Save(list);
    // --all copies site 1's settings to every other site without asking, because --yes is given.
    Courier courier({"batch", "copy-settings", "--home", Home(), "--all", "--from-site", "1", "--yes"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    const kc::sites::SiteList saved = Saved();
    for (size_t i = 1; i < saved.Count(); ++i) {
        EXPECT_EQ(saved.sites[i].fileFilter, "*.htm") << i;
        EXPECT_EQ(saved.sites[i].articleQuota, 9) << i;
        EXPECT_EQ(saved.sites[i].keywordsSource, "k1") << i;
        // Domain, password and encoding stay each site's own, and site 2 keeps its own tree and
        // ids.
        EXPECT_EQ(saved.sites[i].domain, list.sites[i].domain) << i;
        EXPECT_EQ(saved.sites[i].password, list.sites[i].password) << i;
        EXPECT_EQ(saved.sites[i].siteEncoding, list.sites[i].siteEncoding) << i;
    }
    EXPECT_EQ(saved.sites[1].categoryData, "other tree");
    EXPECT_EQ(saved.sites[1].categoryIds, "5");
}

TEST_F(BatchCommand, UnusableInputGivesOneLineAndStatus2)
{
    const std::string home = Home();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"batch", "fly", "--home", home}, "unknown operation"},
        {{"batch", "delete-articles", "--home", home, "--ids", "a-b", "--yes"}, "--ids: 'a-b' is not a range FROM-TO"},
        {{"batch", "delete-articles", "--home", home, "--yes"}, "needs --ids"},
        {{"batch", "create-categories", "--home", home}, "--from-file"},
        {{"batch", "create-categories", "--home", home, "--from-file", "--mode", "same"},
            "--from-file: needs at least one FILE"},
        {{"batch", "create-categories", "--home", home, "--category"}, "--category: needs at least one LINE"},
        {{"batch", "create-categories", "--home", home, "--from-file", "-", "-"}, "read only once"},
        {{"batch", "create-categories", "--home", home, "--from-file", home + "/none.txt"}, "cannot read"},
        {{"batch", "create-categories", "--home", home, "--mode", "odd"}, "--mode: 'odd' is not same or different"},
        {{"batch", "import-sites", "--home", home}, "--lines"},
        {{"batch", "copy-settings", "--home", home, "--from-site", "9", "--yes"}, "there is no site 9"},
    };
    // Every case must fail with status 2 and its own message.
    for (const auto& c : cases) {
        Courier courier(c.args);
        EXPECT_EQ(courier.Wait(), 2) << c.says;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
    }
    // No shop received a single request, so every case was refused before any login.
    for (const auto& shop : m_shops)
        EXPECT_EQ(shop->RequestCount(), 0u);
}

} // namespace
