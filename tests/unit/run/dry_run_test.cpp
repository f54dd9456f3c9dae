// The dry run over a run directory of GBK and UTF-8 sites: what the stand-ins receive, the failures a wrong
// password and a missing category give, the sites it cannot serve, and that nothing of the user's changes and
// no request reaches a real address.
#include "run/dry_run.h"

#include "config/item_list.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/ecshop_stand_in.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "run/dry_run_report.h"
#include "run_harness.h"
#include "support/fake_http_server.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "wordpress/sandbox/wp_stand_in.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using kc::run::testing::RecordingHost;
using kc::run::testing::U;
namespace fs = std::filesystem;

// The sandbox shop that stands in for an EcShop site.
const kc::ecshop::EcShopStandIn& StandInOf(const kc::run::DryRun& dry, int site)
{
    return dynamic_cast<const kc::ecshop::EcShopStandIn&>(*dry.ShopOf(site)->standIn);
}

const kc::ecshop::SandboxShop& ShopOf(const kc::run::DryRun& dry, int site)
{
    return StandInOf(dry, site).Shop();
}

// Every file under a folder with its bytes, the output folder left out.
std::map<fs::path, std::string> Snapshot(const fs::path& root, const fs::path& skip)
{
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().string().starts_with(skip.string()))
            continue;
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root)] = kc::test::ReadFileBytes(entry.path());
    }
    return files;
}

// The stored tree of a shop with the categories 新闻 [12] and, under it, 公告 [15].
std::string Tree()
{
    std::vector<kc::ecshop::CategoryItem> items(2);
    items[0].text = U("新闻[12]");
    items[0].value = 12;
    items[0].checkState = kc::ecshop::kCategoryChecked;
    items[1].text = U("公告[15]");
    items[1].value = 15;
    items[1].parent = 0;
    items[1].depth = 2;
    return kc::config::JoinTreeItems(kc::ecshop::CategoryTreeItems(items));
}

class DryRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_real.IsRunning());
        m_real.On("/admin/privilege.php", kc::test::FakeAnswer::Text("must never be asked", 500));
        kc::platform::SetRunDirectory(m_dir.Path());
        kc::http::SetAccessMethodProvider([] { return 1; });
        m_output = m_dir.Path() / kc::text::NativePath(U("试运行"));

        // Articles in GBK and UTF-8 files, published and (with delete-after) to be deleted by a real run.
        // Site 1 deletes what it publishes, so it has a folder of its own: a shared one would leave the others
        // with what it did not take.
        const fs::path folder = m_dir.Path() / "articles";
        const fs::path ownFolder = m_dir.Path() / "articles-1";
        for (const fs::path& f : {folder, ownFolder}) {
            fs::create_directories(f);
            kc::test::WriteFileBytes(f / "gbk.txt", U("茶园春季养护\r\n松土宜浅不宜深。<script>alert(1)</script>\r\n"));
            kc::test::WriteFileBytes(f / "utf8.txt", "咖啡机清洁\r\n每天用完后冲洗滤碗。\r\n");
        }
        m_titles = m_dir.Path() / "titles.txt";
        kc::test::WriteFileBytes(m_titles, U("指定标题一\r\n指定标题二\r\n指定标题三"));

        const auto site = [&](const std::string& domain, int encoding) {
            kc::sites::SiteConfig s;
            s.enabled = true;
            s.domain = domain;
            s.adminDir = "admin";
            s.user = "admin";
            s.password = "secret";
            s.siteEncoding = encoding;
            s.articleDir = kc::text::InternalPath(folder);
            s.fileFilter = "*.txt";
            s.categoryIds = "12";
            s.categoryData = Tree();
            return s;
        };
        // 1: a GBK shop at an address that answers 500 to anything that reaches it, with titles from a file
        // that "使用过的标题自动删除" would rewrite, and delete-after.
        kc::sites::SiteConfig gbk = site("127.0.0.1:" + std::to_string(m_real.Port()), 1);
        gbk.customTitles = true;
        gbk.customTitlesDelete = true;
        gbk.customTitlesSource = kc::text::InternalPath(m_titles);
        gbk.customTitlesInOrder = true;
        gbk.deleteAfter = true;
        gbk.articleDir = kc::text::InternalPath(ownFolder);
        m_list.Append(gbk);
        // 2: a UTF-8 shop by name, over https, with inline titles that a real run would write back.
        kc::sites::SiteConfig utf8 = site("shop.invalid", 0);
        utf8.useHttps = true;
        utf8.customTitles = true;
        utf8.customTitlesDelete = true;
        utf8.customTitlesSource = U("行内标题甲\r\n行内标题乙");
        m_list.Append(utf8);
        // 3: the same shop and user with another password.
        kc::sites::SiteConfig wrong = site("shop.invalid", 0);
        wrong.useHttps = true;
        wrong.password = "typo";
        m_list.Append(wrong);
        // 4: a category the shop's tree does not hold.
        kc::sites::SiteConfig missing = site("other.invalid", 0);
        missing.categoryIds = "99";
        m_list.Append(missing);
        // 5 and 6: two folders of one host; only the first can be stood in for.
        m_list.Append(site("folders.invalid/a", 0));
        m_list.Append(site("folders.invalid/b", 0));
        // 7: no tree stored: its checked ids become the stand-in's categories.
        kc::sites::SiteConfig noTree = site("notree.invalid:8080", 1);
        noTree.categoryData.clear();
        noTree.categoryIds = "3";
        m_list.Append(noTree);

        kc::run::RunOptions options;
        options.concurrentSites = "10";
        m_host.SetOptions(options);
        m_log.SetView({[] {},
            [this](const kc::log::LogRow& row) {
                const std::lock_guard lock(m_rowsMutex);
                m_rows.push_back(row.site + " " + row.message);
            }});
    }
    void TearDown() override
    {
        kc::http::SetAccessMethodProvider({});
        kc::platform::SetRunDirectory({});
    }

    bool Logged(const std::string& part)
    {
        const std::lock_guard lock(m_rowsMutex);
        for (const std::string& row : m_rows) {
            if (row.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

    kc::test::TempDir m_dir;
    kc::test::FakeHttpServer m_real;
    fs::path m_output;
    fs::path m_titles;
    kc::sites::SiteList m_list;
    RecordingHost m_host;
    kc::log::RunLog m_log;
    std::mutex m_rowsMutex;
    std::vector<std::string> m_rows;
};

TEST_F(DryRunTest, PublishesToStandInsAndChangesNothingOfTheUsers)
{
    const auto before = Snapshot(m_dir.Path(), m_output);
    const kc::sites::SiteList listBefore = m_list;
    kc::run::DryRun dry(m_list, m_log, m_host, nullptr, {m_output, false});
    std::string error;
    ASSERT_TRUE(dry.StartShops(error)) << error;
    ASSERT_TRUE(dry.Run());

    // The shops: one per address; the wrong password shares the first name's, the folders' host one.
    ASSERT_EQ(dry.Shops().size(), 5u);
    ASSERT_EQ(dry.LeftOut().size(), 1u);
    EXPECT_EQ(dry.LeftOut()[0].site, 6);
    EXPECT_EQ(dry.ShopOf(2), dry.ShopOf(3));
    EXPECT_EQ(dry.ShopOf(6), nullptr);
    EXPECT_EQ(StandInOf(dry, 5).Options().adminDir, "a/admin");

    // What arrived: site 1 used its titles (GBK shop), site 2 its inline titles (UTF-8 shop, reached over
    // https), site 3 and 4 nothing.
    const auto titles = [&](int site) {
        std::set<std::string> received;
        for (const auto& article : ShopOf(dry, site).Articles()) {
            if (article.addedBy == m_list.sites[static_cast<size_t>(site - 1)].user)
                received.insert(article.title);
        }
        return received;
    };
    EXPECT_EQ(ShopOf(dry, 1).Options().encoding, kc::ecshop::SandboxEncoding::kGbk);
    EXPECT_EQ(titles(1), (std::set<std::string>{U("指定标题一"), U("指定标题二")}));
    EXPECT_EQ(titles(2), (std::set<std::string>{U("行内标题甲"), U("行内标题乙")}));
    EXPECT_TRUE(ShopOf(dry, 4).Articles().empty());
    EXPECT_EQ(ShopOf(dry, 7).Articles().size(), 2u);
    EXPECT_FALSE(dry.ShopOf(7)->treeFromSettings);
    for (const auto& article : ShopOf(dry, 1).Articles())
        EXPECT_EQ(article.categoryId, 12);
    EXPECT_EQ(dry.Sites().sites[0].publishedCount, 2);

    bool loginFailed = false;
    int missingCategory = 0;
    for (const kc::run::DryRunFailure& failure : dry.Failures()) {
        loginFailed = loginFailed || (failure.site == 3 && failure.login);
        missingCategory += failure.site == 4 && failure.answer.find(U("文章分类不存在")) != std::string::npos;
    }
    EXPECT_TRUE(loginFailed);
    EXPECT_EQ(missingCategory, 2);
    // The failure viewer looks for the last failed submission in the dry run's folder, under site 4's name.
    const kc::log::LastFailure last = dry.LastFailure();
    EXPECT_EQ(last.folder, m_output);
    EXPECT_EQ(last.siteLabel, kc::sites::SiteLabel(m_list.sites[3]));
    EXPECT_NE(kc::test::ReadFileBytes(m_output / kc::text::NativePath(U("更新失败.htm"))).find(U("文章分类不存在")),
        std::string::npos);

    // Nothing reached the real address; nothing of the user's changed: files, titles, the records.
    EXPECT_EQ(m_real.RequestCount(), 0u);
    EXPECT_EQ(dry.RefusedCount(), 0u);
    EXPECT_EQ(Snapshot(m_dir.Path(), m_output), before);
    EXPECT_EQ(m_host.settingsSaves.load(), 0);
    EXPECT_TRUE(m_host.writtenBack.empty());
    for (size_t i = 0; i < m_list.sites.size(); ++i) {
        EXPECT_EQ(m_list.sites[i].customTitlesSource, listBefore.sites[i].customTitlesSource);
        EXPECT_EQ(m_list.sites[i].enabled, listBefore.sites[i].enabled);
    }
    // The run's own files went to the output folder, and the real places hold none.
    EXPECT_FALSE(m_log.CurrentFile().empty());
    EXPECT_TRUE(m_log.CurrentFile().string().starts_with(m_output.string()));
    EXPECT_TRUE(fs::exists(m_output / kc::text::NativePath(U("更新失败记录"))));
    EXPECT_TRUE(fs::exists(m_output / kc::text::NativePath(U("登录失败.htm"))));
    EXPECT_TRUE(fs::exists(m_output / kc::text::NativePath(U("文章地址"))));
    EXPECT_EQ(kc::platform::RunOutputDirectory(), m_dir.Path());
    EXPECT_TRUE(Logged(U("试运行无法代替该站点")));
    EXPECT_TRUE(Logged(U("这是一次试运行")));

    const std::string page = kc::run::DryRunReportPage(dry);
    for (const char* part : {"指定标题一", "行内标题乙", "新闻 [12]", "您输入的帐号信息不正确", "文章分类不存在",
             "同一主机而路径不同", "分类3 [3]", "松土宜浅不宜深", "网店收到的文章列在站点 2 下"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    const fs::path report = kc::run::WriteDryRunReport(dry);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.parent_path(), m_output);
    EXPECT_EQ(kc::test::ReadFileBytes(report), page);
}

TEST_F(DryRunTest, RemotePicturesAreMadeInTheProcessUnlessImagesAreAskedFor)
{
    const fs::path folder = m_dir.Path() / "images";
    fs::create_directories(folder);
    m_real.On("/picture.png", kc::test::FakeAnswer::Text(std::string("\x89PNG\r\n\x1A\nREAL", 12)));
    const std::string image = "http://127.0.0.1:" + std::to_string(m_real.Port()) + "/picture.png";
    kc::test::WriteFileBytes(folder / "a.htm", "<html><body><p>text</p><img src=\"" + image + "\"></body></html>");
    kc::sites::SiteList list;
    kc::sites::SiteConfig site = m_list.sites[1];
    site.domain = "images.invalid";
    site.articleDir = kc::text::InternalPath(folder);
    site.fileFilter = "*.htm";
    site.customTitles = false;
    site.localiseImages = true;
    list.Append(site);

    struct Case {
        const char* name;
        bool images; // --images
        const char* allowed; // the settings' picture networks
        size_t realRequests;
        std::string uploaded; // the first bytes of what the shop received as the picture; empty: nothing
        const char* logged;
    };
    const Case cases[] = {
        // By default nothing leaves loopback: a PNG made in the process stands in, and is uploaded.
        {"default", false, "", 0, "\x89PNG", "用本机生成的同类型图片代替"},
        // Asked for, the real picture is fetched under the rules of a run: loopback is no public address ...
        {"images", true, "", 0, "", "图片未上传（拒绝连接 127.0.0.1"},
        // ... unless the settings allow its network.
        {"images, allowed", true, "127.0.0.1/32", 1, std::string("\x89PNG\r\n\x1A\nREAL", 12),
            "试运行从真实地址下载文章中的远程图片"},
    };
    for (const Case& c : cases) {
        m_real.ClearRequests();
        kc::run::RunOptions options = m_host.Options();
        options.pictureNetworks = c.allowed;
        m_host.SetOptions(options);
        kc::run::DryRun dry(list, m_log, m_host, nullptr, {m_output, c.images});
        std::string error;
        ASSERT_TRUE(dry.StartShops(error));
        ASSERT_TRUE(dry.Run());
        EXPECT_EQ(m_real.RequestCount(), c.realRequests) << c.name;
        EXPECT_TRUE(dry.Refused().empty()) << c.name;
        EXPECT_EQ(dry.StandInPictures(), c.images ? 0u : 1u) << c.name;
        const std::vector<kc::ecshop::SandboxUpload> uploads = ShopOf(dry, 1).Uploads();
        if (c.uploaded.empty()) {
            EXPECT_TRUE(uploads.empty()) << c.name;
        } else {
            ASSERT_EQ(uploads.size(), 1u) << c.name;
            EXPECT_TRUE(uploads[0].bytes.starts_with(c.uploaded)) << c.name;
        }
        EXPECT_TRUE(Logged(U(c.logged))) << c.name;
    }
}

TEST_F(DryRunTest, ShopsOnOneHostFailAsTheRealRunWouldUnderAccessMethodOne)
{
    // Two shops on one host, told apart by the port only. Access method 1 keeps cookies per host, so the second
    // login replaces the first one's session cookie (both back ends name it alike): in the synchronous mode
    // both log in before either publishes, and each site's submission then carries the other shop's session and
    // meets the login page; the site logs in again (taking the cookie back) and its article goes in, at the cost
    // of a login for every article. Access method 2 keeps a session per site and both publish at once.
    const struct {
        int accessMethod; // the combo box's index: 1 is access method 2
        bool warned;
    } cases[] = {{0, true}, {1, false}};
    for (const auto& c : cases) {
        kc::http::SetAccessMethodProvider([&] { return c.accessMethod; });
        kc::run::RunOptions options;
        options.independent = false;
        options.accessMethod = c.accessMethod;
        m_host.SetOptions(options);
        kc::sites::SiteList list;
        for (const char* domain : {"ports.invalid:8081", "ports.invalid:8082"}) {
            kc::sites::SiteConfig site = m_list.sites[1];
            site.domain = domain;
            site.useHttps = false;
            site.customTitles = false;
            list.Append(site);
        }
        {
            const std::lock_guard lock(m_rowsMutex);
            m_rows.clear();
        }
        // A folder each: the first case's articles that could not be settled stay open in its journal.
        kc::run::DryRun dry(list, m_log, m_host, nullptr, {m_output / std::to_string(c.accessMethod), false});
        std::string error;
        ASSERT_TRUE(dry.StartShops(error)) << error;
        ASSERT_EQ(dry.Shops().size(), 2u);
        ASSERT_TRUE(dry.Run());
        EXPECT_EQ(ShopOf(dry, 1).Articles().size(), 2u) << c.accessMethod;
        EXPECT_EQ(ShopOf(dry, 2).Articles().size(), 2u) << c.accessMethod;
        EXPECT_EQ(Logged(U("网站的登录已失效，重新登录")), c.warned) << c.accessMethod;
        // The dry run says so before it starts, and the report with it.
        EXPECT_EQ(dry.Warnings().size(), c.warned ? 1u : 0u);
        EXPECT_EQ(Logged(U("访问方式1 按主机保存登录 Cookie")), c.warned) << c.accessMethod;
        if (c.warned) {
            EXPECT_EQ(dry.Warnings()[0].site, 2);
            EXPECT_NE(kc::run::DryRunReportPage(dry).find("访问方式1 按主机保存登录 Cookie"), std::string::npos);
        }
    }
}

TEST_F(DryRunTest, WordPressSitesGetAWordPressStandInAndTheReportShowsEachPost)
{
    const fs::path folder = m_dir.Path() / "posts";
    fs::create_directories(folder);
    kc::test::WriteFileBytes(folder / "a.htm",
        "<html><body><p>茶园春季养护，松土宜浅不宜深。</p><img "
        "src=\"http://pictures.invalid/cover.png\"></body></html>");
    kc::sites::SiteList list;
    // An EcShop shop, and two WordPress sites: over https (an application password works there) and over http
    // (only the login password); a WordPress site on the shop's address cannot be stood in for beside it.
    kc::sites::SiteConfig shop = m_list.sites[1];
    shop.useHttps = false;
    shop.customTitles = false;
    list.Append(shop);
    const auto blog = [&](const std::string& domain, bool https) {
        kc::sites::SiteConfig site = shop;
        site.domain = domain;
        site.useHttps = https;
        site.backEndKind = 1;
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.htm";
        site.keywordsSource = U("茶园\r\n松土");
        site.keywordsMin = 2;
        site.keywordsMax = 2;
        site.top = true;
        site.extractThumb = true;
        site.descMin = 8;
        site.descMax = 8;
        return site;
    };
    list.Append(blog("blog.invalid", true));
    list.Append(blog("plain.invalid", false));
    list.Append(blog("shop.invalid", false));

    kc::run::DryRun dry(list, m_log, m_host, nullptr, {m_output, false});
    std::string error;
    ASSERT_TRUE(dry.StartShops(error)) << error;
    ASSERT_TRUE(dry.Run());
    ASSERT_EQ(dry.Shops().size(), 3u);
    ASSERT_EQ(dry.LeftOut().size(), 1u);
    EXPECT_EQ(dry.LeftOut()[0].site, 4);
    EXPECT_NE(dry.LeftOut()[0].reason.find(U("后台类型不同")), std::string::npos);
    EXPECT_EQ(dry.ShopOf(1)->kind, kc::backend::SiteKind::kEcShop);

    struct Blog {
        int site;
        const char* via;
    };
    for (const Blog& b : {Blog{2, "rest"}, Blog{3, "xml-rpc"}}) {
        ASSERT_EQ(dry.ShopOf(b.site)->kind, kc::backend::SiteKind::kWordPress);
        const auto& standIn = dynamic_cast<const kc::wordpress::WpStandIn&>(*dry.ShopOf(b.site)->standIn);
        const std::vector<kc::wordpress::WpSandboxPost> posts = standIn.Site().Posts();
        ASSERT_EQ(posts.size(), 1u) << b.site;
        const kc::wordpress::WpSandboxPost& post = posts[0];
        EXPECT_EQ(post.via, b.via);
        EXPECT_EQ(post.status, "publish");
        EXPECT_EQ(post.categories, std::vector<int>{12});
        EXPECT_EQ(post.tags.size(), 2u);
        EXPECT_TRUE(post.sticky);
        EXPECT_FALSE(post.excerpt.empty());
        ASSERT_EQ(standIn.Site().Media().size(), 1u) << b.site;
        EXPECT_EQ(post.featuredMedia, standIn.Site().Media()[0].id);
        // The links are the real site's, whatever address the stand-in listens on.
        EXPECT_TRUE(post.link.starts_with(b.site == 2 ? "https://blog.invalid/" : "http://plain.invalid/"))
            << post.link;
    }
    EXPECT_EQ(dry.Sites().sites[1].publishedCount, 1);

    const std::string page = kc::run::DryRunReportPage(dry);
    for (const char* part : {"标签", "茶园", "摘要", "置顶", "新闻 [12]", "特色图片", "data:image/png;base64,",
             "https://blog.invalid/?p=", "试运行 WordPress 网站", "可用应用程序密码", "只能用登录密码", "后台类型不同"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_TRUE(Logged(U("试运行 WordPress 网站")));
    EXPECT_EQ(dry.RefusedCount(), 0u);
}

// The threads of this process now.
size_t ThreadCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Sites on names of their own share one server: its threads do not grow with the sites, each site reaches its own
// stand-in (its articles, its sessions, its password) by the Host header, and a name no site has is refused.
TEST_F(DryRunTest, ManySitesShareOneServerEachWithAStandInOfItsOwn)
{
    std::map<size_t, size_t> addedThreads;
    for (const size_t count : {size_t{3}, size_t{40}}) {
        kc::sites::SiteList list;
        for (size_t i = 1; i <= count; ++i) {
            kc::sites::SiteConfig site = m_list.sites[3];
            // The third site is another administrator line of the first site's shop, with another password: that
            // shop alone refuses it.
            site.domain = i == 3 ? "s1.invalid" : "s" + std::to_string(i) + ".invalid" + (i == 2 ? ":8080" : "");
            site.useHttps = i % 2 == 0 && i != 3;
            site.categoryIds = "12";
            site.password = i == 3 ? "typo" : "secret";
            list.Append(site);
        }
        kc::run::DryRun dry(list, m_log, m_host, nullptr, {m_output / std::to_string(count), false});
        const size_t before = ThreadCount();
        std::string error;
        ASSERT_TRUE(dry.StartShops(error)) << error;
        addedThreads[count] = ThreadCount() - before;
        ASSERT_EQ(dry.Shops().size(), count - 1);

        // A request naming no site's address is no site's.
        httplib::Client client("127.0.0.1", dry.ServerPort());
        const auto refused = client.Get("/admin/privilege.php", {{"Host", "nobody.invalid"}});
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 421);

        ASSERT_TRUE(dry.Run());
        for (size_t i = 1; i <= count; ++i) {
            const int n = static_cast<int>(i);
            // Each stand-in holds what its own site sent, and nothing of the others'.
            EXPECT_EQ(ShopOf(dry, n).Articles().size(), 2u) << n;
            EXPECT_EQ(dry.Sites().sites[i - 1].publishedCount, i == 3 ? 0 : 2) << n;
        }
        const auto failures = dry.Failures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].site, 3);
        EXPECT_TRUE(failures[0].login);
    }
    // The server's few threads (the pool starts them as it goes), whatever the number of sites: a stand-in with
    // threads of its own would add several per site.
    for (const auto& [count, added] : addedThreads)
        EXPECT_LE(added, 10u) << count;
}

} // namespace
