// The categories command as a process: trees read from sandbox shops into the settings file, the marks
// kept or all checked, one line per site that could not be read, and the exit status for each outcome.
#include "config/config_store.h"
#include "config/item_list.h"
#include "ecshop/category_tree.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "platform/run_lock.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kc::text::FromUtf8;

using kc::test::Courier;

// The fixture starts two sandbox shops, one GBK and one UTF-8, each holding the same three
// categories, and writes a settings file of four sites that point at them. Each test then runs the
// command as a separate process against that home directory.
class CategoriesCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto encoding : {kc::ecshop::SandboxEncoding::kGbk, kc::ecshop::SandboxEncoding::kUtf8}) {
            kc::ecshop::SandboxOptions options;
            options.encoding = encoding;
            options.demoData = false;
            auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
            // m_news, m_trade and m_system are overwritten on each pass of the loop, so after
            // SetUp they hold the ids returned by the UTF-8 shop.
            m_news = shop->AddCategory(FromUtf8("新闻"));
            m_trade = shop->AddCategory(FromUtf8("行业"), m_news);
            // A top-level category of the system kind: the print shows it as "[#]" and the saved
            // tree marks it kCategoryLocked, so --check-all does not count it.
            m_system = shop->AddCategory(FromUtf8("系统"), 0, kc::ecshop::kCategorySystem);
            ASSERT_TRUE(shop->Start());
            m_shops.push_back(std::move(shop));
        }
        // Site 1 GBK with category "行业" checked, site 2 UTF-8, site 3 a wrong password, site 4 disabled.
        kc::sites::SiteList list;
        for (int i = 0; i < 4; ++i) {
            // Only site 2 (i == 1) uses the UTF-8 shop, and its siteEncoding below is 0. Every
            // other site uses the GBK shop with encoding 1.
            const kc::ecshop::SandboxShop& shop = *m_shops[i == 1 ? 1 : 0];
            kc::sites::SiteConfig site;
            site.enabled = i != 3;
            site.domain = "127.0.0.1:" + std::to_string(shop.Port());
            site.adminDir = shop.Options().adminDir;
            // The "x" goes only on the disabled site 4. The command must skip that site before it
            // tries a login, or stderr would name it.
            site.user = shop.Options().user + (i == 3 ? "x" : "");
            site.password = i == 2 ? "wrong" : shop.Options().password;
            site.securityCode = shop.Options().securityCode;
            site.siteEncoding = i == 1 ? 0 : 1;
            // The 404 is an id that neither shop has. The first test expects the saved list to
            // drop it and keep only m_trade.
            site.categoryIds = i == 0 ? std::to_string(m_trade) + ",404" : "";
            list.Append(site);
        }
        list.selectedLine = 1;
        kc::config::ConfigStore store;
        // The store opens in memory and is written to disk only by Save(), so the file exists
        // before any command runs.
        store.Open(SettingsPath(), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    std::string SettingsPath() const { return kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"); }

    // Reads the file again into a new store, so each check sees what the command process wrote and
    // not what SetUp built.
    kc::sites::SiteList Saved() const
    {
        kc::config::ConfigStore store;
        store.Open(SettingsPath(), kc::config::OpenMode::InMemory);
        kc::sites::SiteList list;
        kc::sites::LoadSites(store, list);
        return list;
    }

    // Index 0 is the GBK shop and index 1 the UTF-8 one. The shops stay alive until the test ends
    // because the command connects to their ports.
    std::vector<std::unique_ptr<kc::ecshop::SandboxShop>> m_shops;
    kc::test::TempDir m_home;
    int m_news = 0;
    int m_trade = 0;
    int m_system = 0;
};

TEST_F(CategoriesCommand, ReadsTheCheckedSitesAndNamesTheOneThatFailed)
{
    Courier courier({"categories", "--home", m_home.Path().string(), "--print", "--sites", "2"});
    // Status 1 means the run finished with at least one site unreadable, here the wrong password
    // of site 3.
    EXPECT_EQ(courier.Wait(), 1) << courier.err;
    // The trees, depth as indentation, the marks kept where the category is still there.
    const std::string trade = "    [x] " + std::to_string(m_trade) + " 行业\n";
    // Two spaces of indentation for a top-level category, four for a child.
    const std::string system = "  [#] " + std::to_string(m_system) + " 系统\n";
    EXPECT_NE(courier.out.find("127.0.0.1:" + std::to_string(m_shops[0]->Port()) + "(admin)\n  [ ] "
                  + std::to_string(m_news) + " 新闻\n" + trade + system),
        std::string::npos)
        << courier.out;
    // The same category on the UTF-8 site has no saved mark, so it prints unchecked.
    EXPECT_NE(courier.out.find("    [ ] " + std::to_string(m_trade) + " 行业\n"), std::string::npos);
    // One line for the site that could not be read, and none for the disabled one.
    EXPECT_NE(courier.err.find("站点 3 "), std::string::npos) << courier.err;
    EXPECT_NE(courier.err.find("登录失败："), std::string::npos);
    EXPECT_EQ(courier.err.find("站点 4 "), std::string::npos);

    const kc::sites::SiteList saved = Saved();
    ASSERT_EQ(saved.Count(), 4u);
    EXPECT_EQ(saved.selectedLine, 1);
    // The mark that survives is the one whose category still exists. The unknown 404 is gone.
    EXPECT_EQ(saved.sites[0].categoryIds, std::to_string(m_trade));
    const std::vector<kc::ecshop::CategoryItem> tree
        = kc::ecshop::CategoriesOfTree(kc::config::SplitTreeItems(saved.sites[0].categoryData));
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[1].parent, 0);
    EXPECT_EQ(tree[2].checkState, kc::ecshop::kCategoryLocked);
    EXPECT_FALSE(saved.sites[1].categoryData.empty());
    // Sites that failed or are disabled get no category data written.
    EXPECT_TRUE(saved.sites[2].categoryData.empty());
    EXPECT_TRUE(saved.sites[3].categoryData.empty());
}

// A shop's category name that would retitle and clear the terminal is printed escaped.
TEST_F(CategoriesCommand, ControlCharactersOfAShopsNamesAreShownNotActedOn)
{
    // The name holds an escape that sets the terminal title and another that clears the screen.
    m_shops[1]->AddCategory(FromUtf8("分类\x1b]0;pwned\x07\x1b[2J"));
    Courier courier({"categories", "--home", m_home.Path().string(), "--site", "2", "--print"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_NE(courier.out.find(" 分类\\u001b]0;pwned\\u0007\\u001b[2J\n"), std::string::npos) << courier.out;
    EXPECT_EQ(courier.out.find('\x1b'), std::string::npos);
}

// While a window has the run directory open, the command changes nothing and says which process has it.
TEST_F(CategoriesCommand, AWindowOnTheRunDirectoryKeepsItOut)
{
    std::string problem;
    // The test process itself holds the run-directory lock, so the message must name this
    // process's pid and the holder's label.
    auto window = kc::platform::LockRunDirectory(m_home.Path(), "Kestrune Courier 窗口", problem);
    ASSERT_TRUE(window) << problem;
    // The settings bytes before the command, compared after it to show that nothing was written.
    const std::string before = kc::test::ReadFileBytes(m_home.Path() / "Kestrune Courier.ini");
    Courier courier({"categories", "--home", m_home.Path().string(), "--site", "2", "--check-all"});
    EXPECT_EQ(courier.Wait(), 2);
    EXPECT_NE(
        courier.err.find("正被另一个进程使用（进程 " + std::to_string(::getpid()) + "，Kestrune Courier 窗口，自 "),
        std::string::npos)
        << courier.err;
    EXPECT_EQ(kc::test::ReadFileBytes(m_home.Path() / "Kestrune Courier.ini"), before);
}

TEST_F(CategoriesCommand, CheckAllOnOneSite)
{
    Courier courier({"categories", "--home", m_home.Path().string(), "--site", "2", "--check-all"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    // Three categories but only two checked, because the system one stays locked.
    EXPECT_NE(courier.out.find("3 个分类，勾选了 2 个"), std::string::npos) << courier.out;
    const kc::sites::SiteList saved = Saved();
    EXPECT_EQ(saved.sites[1].categoryIds, std::to_string(m_news) + "," + std::to_string(m_trade));
    // Only site 2 was chosen, so site 1's data stays empty.
    EXPECT_TRUE(saved.sites[0].categoryData.empty());
}

TEST_F(CategoriesCommand, UnusableInputGivesOneLineAndStatus2)
{
    const std::string home = m_home.Path().string();
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"categories", "--home", home, "--site", "9"}, "there is no site 9"},
        {{"categories", "--home", home, "--site", "x"}, "--site: 'x' is not a number"},
        {{"categories", "--home", home, "--sites", "0"}, "--sites: '0' is out of range 1 to 64"},
        {{"categories", "--home", home, "--all", "--site", "1"}, "choose the sites one way"},
        {{"categories", "--home", (m_home.Path() / "missing").string()}, "does not exist"},
        {{"categories", "--bogus"}, "unknown option"},
    };
    // Each case must exit with 2 and write exactly one newline-terminated line to stderr.
    for (const auto& c : cases) {
        Courier courier(c.args);
        EXPECT_EQ(courier.Wait(), 2) << c.says;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
        EXPECT_EQ(std::count(courier.err.begin(), courier.err.end(), '\n'), 1) << courier.err;
    }
    // Nothing was written.
    EXPECT_TRUE(Saved().sites[0].categoryData.empty());
}

} // namespace
