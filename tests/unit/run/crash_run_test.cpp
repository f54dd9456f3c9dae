// Runs killed with SIGKILL at random instants and then run to the end: whatever instant the kill hit, no
// article reaches a shop twice, no file is deleted that no shop holds, no file or custom title is left that a
// shop holds, and the last run's summary counts what the shops received during it.
#ifdef KC_COURIER_PATH

#include "config/config_store.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "records/history_queries.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "sites/site_list.h"
#include "support/courier_process.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using kc::text::FromUtf8;

enum class Mode {
    kDeleteAfter, // two sites share one folder and delete what they published
    kCustomTitles, // titles from a list file shared by two sites and a site's own list, used titles deleted
    kBoth, // both at once, with submissions retried and shops that cut some answers
};

std::string ModeName(Mode mode)
{
    switch (mode) {
    case Mode::kDeleteAfter:
        return "DeleteAfter";
    case Mode::kCustomTitles:
        return "CustomTitles";
    case Mode::kBoth:
        return "Both";
    }
    return {};
}

// KC_CRASH_RUN_SEEDS=50 runs fifty of them by hand.
std::vector<uint32_t> Seeds()
{
    const char* wanted = std::getenv("KC_CRASH_RUN_SEEDS");
    const int count = wanted ? std::max(1, std::atoi(wanted)) : 2;
    std::vector<uint32_t> seeds;
    for (int i = 0; i < count; ++i)
        seeds.push_back(static_cast<uint32_t>(1 + i * 7919));
    return seeds;
}

constexpr int kSites = 3;
constexpr int kSharedArticles = 60; // sites 1 and 2
constexpr int kOwnArticles = 30; // site 3
constexpr int kKills = 3;

std::string Token(const std::string& name)
{
    return "token-" + name + "-end";
}

class CrashRun : public ::testing::TestWithParam<std::tuple<Mode, uint32_t>> {
protected:
    void SetUp() override
    {
        // A killed run's request can no longer arrive two seconds after it went out: the next run need not wait
        // the real ninety.
        ::setenv("KC_SUBMIT_TIMEOUT_S", "2", 1);
        for (int i = 0; i < kSites; ++i) {
            kc::ecshop::SandboxOptions options;
            options.host = "127.0.0." + std::to_string(31 + i);
            options.encoding = i == 1 ? kc::ecshop::SandboxEncoding::kGbk : kc::ecshop::SandboxEncoding::kUtf8;
            options.seed = std::get<1>(GetParam()) + static_cast<uint32_t>(i);
            // Every answer takes 40 ms, as a PHP back end would; with retries some answers are cut after the
            // shop stored the article, or fail.
            options.faults.delayShare = 1;
            options.faults.delayMs = 40;
            if (Mode() == ::Mode::kBoth) {
                options.faults.errorShare = 0.05;
                options.faults.resetShare = 0.1;
                options.faults.postsOnly = true;
            }
            auto shop = std::make_unique<kc::ecshop::SandboxShop>(options);
            ASSERT_TRUE(shop->Start());
            m_shops.push_back(std::move(shop));
        }
        WriteHome();
    }

    void TearDown() override { ::unsetenv("KC_SUBMIT_TIMEOUT_S"); }

    ::Mode Mode() const { return std::get<0>(GetParam()); }
    bool DeletesFiles() const { return Mode() != ::Mode::kCustomTitles; }
    bool UsesTitles() const { return Mode() != ::Mode::kDeleteAfter; }

    std::filesystem::path Folder(const std::string& name) const { return m_home.Path() / name; }

    void WriteArticles(const std::string& folder, const std::string& prefix, int count)
    {
        std::filesystem::create_directories(Folder(folder));
        for (int i = 1; i <= count; ++i) {
            const std::string name = prefix + std::to_string(i);
            m_files.push_back(Folder(folder) / (name + ".txt"));
            ASSERT_TRUE(kc::test::WriteFileBytes(m_files.back(), "<p>" + Token(name) + "</p>"));
        }
    }

    void WriteHome()
    {
        WriteArticles("shared", "s", kSharedArticles);
        WriteArticles("own", "o", kOwnArticles);
        std::string fileTitles;
        for (int i = 1; i <= 70; ++i) {
            m_titles.push_back(FromUtf8("共用标题") + std::to_string(i));
            fileTitles += m_titles.back() + "\r\n";
        }
        ASSERT_TRUE(kc::test::WriteFileBytes(m_home.File("titles.txt"), fileTitles));
        std::string ownTitles;
        for (int i = 1; i <= 25; ++i) {
            m_titles.push_back(FromUtf8("本站标题") + std::to_string(i));
            ownTitles += (i > 1 ? "\r\n" : "") + m_titles.back();
        }

        kc::sites::SiteList list;
        for (int i = 0; i < kSites; ++i) {
            kc::sites::SiteConfig site;
            site.enabled = true;
            site.domain
                = "127.0.0." + std::to_string(31 + i) + ":" + std::to_string(m_shops[static_cast<size_t>(i)]->Port());
            site.siteEncoding = i == 1 ? 1 : 0;
            site.adminDir = "admin";
            site.user = "admin";
            site.password = "admin123";
            site.securityCode.clear();
            site.articleDir = kc::text::InternalPath(Folder(i < 2 ? "shared" : "own"));
            site.fileFilter = "*.txt";
            site.categoryIds = "4";
            site.intervalMin = site.intervalMax = 0;
            site.deleteAfter = DeletesFiles();
            if (UsesTitles()) {
                site.customTitles = true;
                site.customTitlesDelete = true;
                site.customTitlesSource = i < 2 ? kc::text::InternalPath(m_home.File("titles.txt")) : ownTitles;
            }
            list.Append(site);
        }
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.File("Kestrune Courier.ini")), kc::config::OpenMode::InMemory);
        ASSERT_TRUE(kc::sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    std::vector<std::string> Arguments() const
    {
        std::vector<std::string> args = {"run", "--home", m_home.Path().string(), "--quiet", "--independent", "--sites",
            "3", "--access-method", "2"};
        if (Mode() == ::Mode::kBoth)
            args.push_back("--retry");
        return args;
    }

    // Every article the shops hold.
    std::vector<kc::ecshop::SandboxArticle> Held() const
    {
        std::vector<kc::ecshop::SandboxArticle> held;
        for (const auto& shop : m_shops) {
            for (const auto& article : shop->Articles()) {
                if (article.content.find("token-") != std::string::npos)
                    held.push_back(article);
            }
        }
        return held;
    }

    // The titles still in their lists: the shared file and site 3's own list in the settings file.
    std::multiset<std::string> ListedTitles() const
    {
        std::multiset<std::string> listed;
        const auto add = [&listed](const std::string& text) {
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find("\r\n", start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start)
                    listed.insert(text.substr(start, end - start));
                start = end + 2;
            }
        };
        add(kc::test::ReadFileBytes(m_home.File("titles.txt")));
        kc::config::ConfigStore store;
        store.Open(kc::text::InternalPath(m_home.File("Kestrune Courier.ini")), kc::config::OpenMode::InMemory);
        store.SelectSection(kc::sites::SiteSection(3));
        add(store.ReadText(FromUtf8("指定标题数据")));
        return listed;
    }

    // The lines of the last run in the newest log file (internal text).
    std::vector<std::string> LastRunLines() const
    {
        std::filesystem::path newest;
        for (const auto& entry : std::filesystem::directory_iterator(m_home.Path() / "日志")) {
            if (newest.empty() || entry.path().filename() > newest.filename())
                newest = entry.path();
        }
        const std::string bytes = kc::test::ReadFileBytes(newest);
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            if (line.find(FromUtf8("站群更新开始")) != std::string::npos)
                lines.clear();
            lines.push_back(line);
            start = end + 2;
        }
        return lines;
    }

    // Waits until no shop is handling a request and none has arrived for a while: what a killed run sent has all
    // been done (a delayed answer ends 40 ms after it arrived).
    void WaitUntilShopsAreQuiet() const
    {
        size_t last = 0;
        for (int quiet = 0; quiet < 5;) {
            size_t count = 0;
            int busy = 0;
            for (const auto& shop : m_shops) {
                count += shop->RequestCount();
                busy += shop->RequestsInProgress();
            }
            quiet = busy == 0 && count == last ? quiet + 1 : 0;
            last = count;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Waits until the shops hold more than before (the run is publishing); false after half a minute.
    bool WaitForPublishing(size_t before) const
    {
        for (int waited = 0; waited < 30000; waited += 5) {
            if (Held().size() > before)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The newest run as the run database holds it.
    kc::records::RunRow NewestRun() const
    {
        kc::records::RunDatabase database;
        if (!database.Open(kc::records::RunDatabasePath(m_home.Path())))
            return {};
        const std::vector<kc::records::RunRow> runs = kc::records::LastRuns(database, 1);
        return runs.empty() ? kc::records::RunRow{} : runs.front();
    }

    // How often each title was logged as recovered, over every log file.
    std::map<std::string, int> RecoveredTitles() const
    {
        std::map<std::string, int> counts;
        const std::string marker = FromUtf8("找回上次中断时已发布的文章：");
        for (const auto& entry : std::filesystem::directory_iterator(m_home.Path() / "日志")) {
            const std::string bytes = kc::test::ReadFileBytes(entry.path());
            for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
                const size_t start = at + marker.size();
                const size_t end = bytes.find_first_of(" \r\n", start);
                ++counts[bytes.substr(start, end - start)];
            }
        }
        return counts;
    }

    std::vector<std::unique_ptr<kc::ecshop::SandboxShop>> m_shops;
    kc::test::TempDir m_home;
    std::vector<std::filesystem::path> m_files;
    std::vector<std::string> m_titles;
};

TEST_P(CrashRun, KilledRunsThenOneToTheEndPublishEachArticleOnce)
{
    std::mt19937 random(std::get<1>(GetParam()));
    std::string history;
    for (int kill = 0; kill < kKills; ++kill) {
        const size_t heldAtStart = Held().size();
        kc::test::Courier courier(Arguments());
        // The kill lands while articles are being published: some time after the first one of this run arrived.
        ASSERT_TRUE(WaitForPublishing(heldAtStart)) << history << "the run published nothing";
        const int ms = std::uniform_int_distribution<int>(0, 400)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        courier.Signal(SIGKILL);
        const int status = courier.Wait();
        history += "kill " + std::to_string(kill) + " " + std::to_string(ms) + " ms after its first article: status "
            + std::to_string(status) + "\n" + courier.err;
        ASSERT_EQ(status, 128 + SIGKILL) << history << "the run ended before the kill";
        WaitUntilShopsAreQuiet();
        // The history shows what the killed run did: every article the shops took from it, but at most the one
        // in flight on each site, and the sites it started.
        const int64_t received = static_cast<int64_t>(Held().size() - heldAtStart);
        const kc::records::RunRow run = NewestRun();
        EXPECT_GE(run.published, received - kSites) << history << "the killed run's history lost its articles";
        EXPECT_LE(run.published, received) << history;
        EXPECT_GE(run.sites, 1) << history << "the killed run's history shows no site";
    }
    // What the shops hold before the last run.
    size_t heldBefore = Held().size();
    // Run to the end: a shop that cuts answers may refuse a site all three logins, and a site that cannot log in
    // rightly keeps its open attempts for a later run; so once more then, as a user would.
    for (int tries = 1;; ++tries) {
        kc::test::Courier last(Arguments());
        ASSERT_EQ(last.Wait(), 0) << history << last.err;
        bool loginFailed = false;
        for (const std::string& line : LastRunLines())
            loginFailed = loginFailed || line.find(FromUtf8("经过多次重试依然登录失败")) != std::string::npos;
        if (!loginFailed || tries == 3)
            break;
        heldBefore = Held().size();
    }
    const std::vector<kc::ecshop::SandboxArticle> held = Held();

    // No article twice: each title at most once over all the shops, and with deletion each file too.
    std::map<std::string, int> titles;
    std::map<std::string, int> tokens;
    for (const auto& article : held) {
        ++titles[article.title];
        const size_t at = article.content.find("token-");
        ++tokens[article.content.substr(at, article.content.find("-end", at) + 4 - at)];
    }
    for (const auto& [title, count] : titles)
        EXPECT_EQ(count, 1) << "published " << count << " times: " << kc::text::ToUtf8(title);
    if (DeletesFiles()) {
        for (const auto& [token, count] : tokens)
            EXPECT_EQ(count, 1) << "file published " << count << " times: " << token;
        // A file is gone exactly when a shop holds it.
        for (const auto& file : m_files) {
            const bool inShop = tokens.contains(Token(file.stem().string()));
            EXPECT_EQ(std::filesystem::exists(file), !inShop)
                << file.filename() << (inShop ? " left although published" : " deleted but in no shop");
        }
    }
    if (UsesTitles()) {
        // A custom title is out of its list exactly when a shop holds it.
        const std::multiset<std::string> listed = ListedTitles();
        for (const std::string& title : m_titles) {
            const bool inShop = titles.contains(title);
            EXPECT_EQ(listed.count(title), inShop ? 0u : 1u)
                << kc::text::ToUtf8(title) << (inShop ? " left in its list although published" : " lost from its list");
        }
    }

    // The last run's summary counts what the shops received during it.
    int summed = 0;
    const std::string published = FromUtf8("实际更新 ");
    for (const std::string& line : LastRunLines()) {
        const size_t at = line.find(published);
        if (at != std::string::npos)
            summed += std::atoi(line.c_str() + at + published.size());
    }
    EXPECT_EQ(static_cast<size_t>(summed), held.size() - heldBefore) << history;

    // Each article of a killed run is recovered once, not by every later run.
    for (const auto& [title, count] : RecoveredTitles())
        EXPECT_EQ(count, 1) << "recovered " << count << " times: " << kc::text::ToUtf8(title) << "\n" << history;

    // Nothing is left open for a later run.
    kc::records::RunDatabase database;
    ASSERT_TRUE(database.Open(kc::records::RunDatabasePath(m_home.Path()))) << database.Message();
    kc::records::Journal journal(database);
    const std::vector<kc::records::OpenAttempt> open = journal.OpenAttempts();
    EXPECT_TRUE(open.empty()) << history;
    if (!open.empty()) {
        std::string lines;
        for (const std::string& line : LastRunLines())
            lines += kc::text::ToUtf8(line) + "\n";
        for (const kc::records::OpenAttempt& attempt : open)
            ADD_FAILURE() << "left open: run " << attempt.runId << " " << kc::text::ToUtf8(attempt.article.title)
                          << (attempt.unsettled ? " (unsettled)" : "") << "\n"
                          << lines;
    }
}

INSTANTIATE_TEST_SUITE_P(KilledRuns, CrashRun,
    ::testing::Combine(
        ::testing::Values(Mode::kDeleteAfter, Mode::kCustomTitles, Mode::kBoth), ::testing::ValuesIn(Seeds())),
    [](const ::testing::TestParamInfo<CrashRun::ParamType>& info) {
        return ModeName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
    });

} // namespace

#endif
