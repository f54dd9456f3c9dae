// The run command as a process: exit status and messages for unusable input, rows on standard output, the
// settings saved after the run, and the cooperative stop on SIGTERM.
#ifdef KC_COURIER_PATH

#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kc::text::FromUtf8;

using kc::test::Courier;

// Every unusable input must exit with status 2, write one line to standard error containing the
// expected phrase, and print nothing to standard output, so scripts can tell input errors from run
// failures.
TEST(RunCommand, UnusableInputGivesOneLineAndStatus2)
{
    kc::test::TempDir empty;
    kc::test::TempDir piped; // a settings "file" that is a pipe: refused at once, never waited on
    // Opening a FIFO for reading blocks until a writer appears, so this case only finishes if the
    // command checks the file type before opening the settings file.
    ASSERT_EQ(::mkfifo((piped.Path() / "Kestrune Courier.ini").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"run", "--home", (empty.Path() / "missing").string()}, "does not exist"},
        {{"run", "--home", empty.Path().string()}, "no settings file"},
        {{"run", "--home", piped.Path().string()}, "is a pipe (FIFO), not a regular file"},
        {{"run", "--sites", "x"}, "--sites: 'x' is not a number"},
        {{"run", "--bogus"}, "unknown option"},
    };
    for (const auto& c : cases) {
        Courier courier(c.args);
        EXPECT_EQ(courier.Wait(), 2) << c.says;
        EXPECT_NE(courier.err.find(c.says), std::string::npos) << courier.err;
        // Counting newlines pins the message to a single line; a second line, such as a usage
        // text, would fail here.
        EXPECT_EQ(std::count(courier.err.begin(), courier.err.end(), '\n'), 1) << courier.err;
        EXPECT_TRUE(courier.out.empty());
    }
}

// Each test gets its own sandbox shop and empty run directory; SetUp asserts the shop started, so
// a shop that fails to start ends the test before any home is written.
class RunCommandHome : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_shop.Start()); }

    // A run directory with one site on the shop: count articles, inline custom titles used once each.
    void WriteHome(int articles, float interval)
    {
        const std::filesystem::path folder = m_home.Path() / "articles";
        std::filesystem::create_directories(folder);
        for (int i = 1; i <= articles; ++i)
            kc::test::WriteFileBytes(folder / ("a" + std::to_string(i) + ".txt"), "Body " + std::to_string(i));
        kc::sites::SiteConfig site;
        site.enabled = true;
        // The site points at the fixture's own shop on loopback, using the port that shop actually
        // got.
        site.domain = "127.0.0.1:" + std::to_string(m_shop.Port());
        site.adminDir = "admin";
        site.user = "admin";
        site.password = "admin123";
        site.securityCode.clear();
        site.articleDir = kc::text::InternalPath(folder);
        site.fileFilter = "*.txt";
        site.categoryIds = "4";
        site.intervalMin = site.intervalMax = interval;
        site.customTitles = true;
        site.customTitlesDelete = true;
        site.customTitlesInOrder = true;
        std::string titles;
        // One title more than there are articles, joined with CRLF: with 2 articles the list is
        // 标题1, 标题2, 标题3, so after each article uses one in order, 标题3 should be all that is saved
        // back.
        for (int i = 1; i <= articles + 1; ++i)
            titles += (i > 1 ? "\r\n" : "") + FromUtf8("标题") + std::to_string(i);
        site.customTitlesSource = titles;
        kc::sites::SiteList list;
        list.Append(site);
        kc::config::ConfigStore store;
        // The store is built in memory and written to the settings file only by Save below; the
        // asserts end the test if the site list or the file cannot be saved.
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    // Opens the settings file afresh, so it reads what the child process saved on disk and not
    // anything held by this fixture.
    std::string SavedTitles()
    {
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.Path() / "Kestrune Courier.ini"), kc::config::OpenMode::InMemory);
        store.SelectSection(kc::sites::SiteSection(1));
        return store.ReadText(FromUtf8("指定标题数据"));
    }

    kc::ecshop::SandboxShop m_shop;
    kc::test::TempDir m_home;
};

TEST_F(RunCommandHome, PrintsRowsAsUtf8AndSavesTheWriteBack)
{
    WriteHome(2, 0);
    // The command runs as a separate process; Wait returns its exit status, and standard output
    // and standard error are captured as text.
    Courier courier({"run", "--home", m_home.Path().string(), "--access-method", "2"});
    EXPECT_EQ(courier.Wait(), 0) << courier.err;
    EXPECT_NE(courier.out.find("\t全局\t站群更新开始，当前时间点是："), std::string::npos) << courier.out;
    // Titles are used in order, so the row for the second article names 标题2.
    EXPECT_NE(courier.out.find("已成功更新 2 篇文章[分类:4]标题2"), std::string::npos) << courier.out;
    EXPECT_NE(courier.out.find("更新完成！总更新了 2 篇文章，更新耗费 "), std::string::npos);
    // Two titles used: the third is what the settings file keeps.
    EXPECT_EQ(SavedTitles(), FromUtf8("标题3"));
}

TEST_F(RunCommandHome, SigtermStopsTheRunWithItsSummary)
{
    // Forty articles with a 0.05 interval keep the run going long enough for the signal to arrive
    // after the first article but well before the last.
    WriteHome(40, 0.05f);
    Courier courier({"run", "--home", m_home.Path().string(), "--access-method", "2"});
    ASSERT_TRUE(
        courier.ReadUntil([](const std::string& out) { return out.find("已成功更新 1 篇") != std::string::npos; }));
    courier.Signal(SIGTERM);
    // A stop by SIGTERM ends with status 130, and the stop rows and the global total still appear.
    EXPECT_EQ(courier.Wait(), 130);
    EXPECT_NE(courier.out.find("正在停止中.."), std::string::npos);
    EXPECT_NE(courier.out.find("已强制全部停止更新"), std::string::npos);
    EXPECT_NE(courier.out.find("\t全局\t总更新了 "), std::string::npos);
    // No row for the 40th article shows that the run stopped rather than finishing.
    EXPECT_EQ(courier.out.find("已成功更新 40 篇"), std::string::npos);
    // The titles the stopped run used are gone from the saved list, the others kept.
    const std::string saved = SavedTitles();
    // 标题1 followed by CRLF can only match the first title as its own line, so not finding it shows
    // the used title was removed, while 标题41, the spare, is still there.
    EXPECT_EQ(saved.find(FromUtf8("标题1\r\n")), std::string::npos);
    EXPECT_NE(saved.find(FromUtf8("标题41")), std::string::npos);
}

TEST_F(RunCommandHome, OneRunAtATimeInARunDirectory)
{
    WriteHome(40, 0.05f);
    Courier first({"run", "--home", m_home.Path().string(), "--access-method", "2"});
    ASSERT_TRUE(
        first.ReadUntil([](const std::string& out) { return out.find("已成功更新 1 篇") != std::string::npos; }));
    // The second process is refused on the run directory before it publishes anything, so it needs
    // no access method.
    Courier second({"run", "--home", m_home.Path().string()});
    EXPECT_EQ(second.Wait(), 2);
    EXPECT_NE(second.err.find("运行目录“" + m_home.Path().string() + "”正被另一个进程使用（进程 "), std::string::npos)
        << second.err;
    EXPECT_NE(second.err.find("，kestrune-courier run，自 "), std::string::npos) << second.err;
    EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
    // The first run is stopped so that the test does not leave a child process publishing after it
    // ends.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 130);
}

// The commands that change the settings wait their turn behind a run: refused with the run named, and what each
// saved is there after both.
TEST_F(RunCommandHome, SettingsCommandsDuringARunAreRefusedAndNothingIsLost)
{
    WriteHome(40, 0.05f);
    const std::filesystem::path settings = m_home.Path() / "Kestrune Courier.ini";
    Courier run({"run", "--home", m_home.Path().string(), "--access-method", "2"});
    ASSERT_TRUE(run.ReadUntil([](const std::string& out) { return out.find("已成功更新 1 篇") != std::string::npos; }));
    const std::string lines = (m_home.Path() / "lines.txt").string();
    ASSERT_TRUE(kc::test::WriteFileBytes(lines, "new.example|u|p\r\n"));
    // Every command that writes settings is tried while the run holds the directory, and each must
    // be refused the same way the second run is.
    const std::vector<std::vector<std::string>> writers = {
        {"categories", "--home", m_home.Path().string(), "--all", "--check-all"},
        {"batch", "read-categories", "--home", m_home.Path().string(), "--all", "--check-all"},
        {"batch", "copy-settings", "--home", m_home.Path().string(), "--all", "--yes"},
        {"batch", "import-sites", "--home", m_home.Path().string(), "--lines", lines},
    };
    for (const auto& args : writers) {
        Courier refused(args);
        EXPECT_EQ(refused.Wait(), 2) << args[0] << " " << args[1];
        EXPECT_NE(
            refused.err.find("运行目录“" + m_home.Path().string() + "”正被另一个进程使用（进程 "), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("kestrune-courier run"), std::string::npos) << refused.err;
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 130);
    // The run's last save holds its titles; the refused commands wrote nothing meanwhile.
    const std::string titles = SavedTitles();
    // The check is the same as the SIGTERM test: the run's own last save removed the title it
    // used.
    EXPECT_EQ(titles.find(FromUtf8("标题1\r\n")), std::string::npos);

    // Once the run has ended, the categories command writes, and the run's titles stay as the run left them.
    Courier categories({"categories", "--home", m_home.Path().string(), "--all", "--check-all"});
    EXPECT_EQ(categories.Wait(), 0) << categories.err;
    kc::config::ConfigStore store;
    store.Open(kc::text::InternalPath(settings), kc::config::OpenMode::InMemory);
    store.SelectSection(kc::sites::SiteSection(1));
    // A category other than 4 shows that the categories command now really wrote to the first
    // site's section.
    EXPECT_NE(store.ReadText(FromUtf8("分类ID")), "4");
    // The titles the stopped run left stay exactly as they were, so the later command did not
    // overwrite them.
    EXPECT_EQ(store.ReadText(FromUtf8("指定标题数据")), titles);
}

TEST_F(RunCommandHome, ADamagedJournalStopsTheRunUntilTheUserResetsIt)
{
    WriteHome(1, 0);
    const std::filesystem::path database = m_home.Path() / "运行记录.db";
    // Four kilobytes of a single repeated byte cannot be read as a database, so the run must
    // refuse with status 2 and point to --reset-journal.
    ASSERT_TRUE(kc::test::WriteFileBytes(database, std::string(4096, 'z')));
    Courier refused({"run", "--home", m_home.Path().string()});
    EXPECT_EQ(refused.Wait(), 2);
    EXPECT_NE(refused.err.find("is damaged"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--reset-journal"), std::string::npos) << refused.err;
    // The shop's article count stays at 3: the refused run published nothing.
    EXPECT_EQ(m_shop.ArticleCount(), 3u) << "published without its journal";

    Courier reset({"run", "--home", m_home.Path().string(), "--reset-journal", "--access-method", "2"});
    EXPECT_EQ(reset.Wait(), 0) << reset.err;
    // The reset moves the damaged file aside and reports where on standard error, yet the run goes
    // on, exits 0, and publishes the one article, raising the count to 4.
    EXPECT_NE(reset.err.find("moved the damaged run database '" + database.string() + "' to '"), std::string::npos)
        << reset.err;
    EXPECT_EQ(m_shop.ArticleCount(), 4u);
}

} // namespace

#endif
