// Runs cut off by a power cut at many instants and then run to the end: one run is recorded (every write and sync
// of its run directory, and when each request reached a shop), and for each instant the run directory is put back
// as a power cut there would have left it and the shops as they were then (every request that had arrived); the
// next run over that state must publish every article once, leave no file or custom title of a published one and
// lose none of an unpublished one, and list every published address.
#include "config/atomic_file.h"
#include "config/config_store.h"
#include "ecshop/article_address.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/file_writes.h"
#include "platform/run_directory.h"
#include "power_cut_disk.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "records/sqlite_db.h"
#include "run/headless_host.h"
#include "run/run_records.h"
#include "run/update_run.h"
#include "sites/site_list.h"
#include "support/temp_dir.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <vector>

namespace kc::run::testing {
namespace {

using text::FromUtf8;

constexpr int kSharedArticles = 6; // sites 1 and 2, one folder
constexpr int kOwnArticles = 3; // site 3
// The cuts just before a sync (a random part of what is not synced yet kept) tried by default, spread over the
// record; every cut after a change (nothing unsynced kept) is tried. On a disk, not in memory, fewer of both.
constexpr size_t kDefaultCutsBeforeSyncs = 40;
constexpr size_t kOnDiskCuts = 12;

// KC_POWER_CUT_SEEDS=N records N runs by hand and tries every cut of each.
std::vector<uint32_t> Seeds()
{
    const char* wanted = std::getenv("KC_POWER_CUT_SEEDS");
    const int count = wanted ? std::max(1, std::atoi(wanted)) : 1;
    std::vector<uint32_t> seeds;
    for (int i = 0; i < count; ++i)
        seeds.push_back(static_cast<uint32_t>(1 + i * 7919));
    return seeds;
}

bool EveryCut()
{
    return std::getenv("KC_POWER_CUT_SEEDS") != nullptr;
}

// count of the items, evenly spread, first and last included.
std::vector<size_t> Spread(const std::vector<size_t>& items, size_t count)
{
    if (items.size() <= count)
        return items;
    std::vector<size_t> picked;
    for (size_t i = 0; i < count; ++i)
        picked.push_back(items[i * (items.size() - 1) / (count - 1)]);
    return picked;
}

std::string Token(const std::string& name)
{
    return "token-" + name + "-end";
}

// The disk being recorded, for the shops' clock.
std::atomic<PowerCutDisk*> g_recording{nullptr};

// The run directory, in memory (/dev/shm) where there is one: what survives a cut is the model's to say, not the
// disk's, and there the syncs and the many files made and removed cost nothing.
class ScratchHome {
public:
    ScratchHome()
    {
        for (const std::filesystem::path& base :
            {std::filesystem::path("/dev/shm"), std::filesystem::temp_directory_path()}) {
            std::string pattern = (base / "kc-power-cut-XXXXXX").string();
            if (::mkdtemp(pattern.data()) != nullptr) {
                m_path = pattern;
                m_inMemory = base == "/dev/shm";
                return;
            }
        }
        throw std::runtime_error("no folder for the run directory");
    }
    ~ScratchHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    bool InMemory() const { return m_inMemory; }

private:
    std::filesystem::path m_path;
    bool m_inMemory = false;
};

class PowerCutRun : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            ecshop::SandboxOptions options;
            options.host = "127.0.0." + std::to_string(51 + i);
            options.encoding = i == 1 ? ecshop::SandboxEncoding::kGbk : ecshop::SandboxEncoding::kUtf8;
            options.seed = GetParam() + static_cast<uint32_t>(i);
            options.arrivalClock = [] {
                PowerCutDisk* disk = g_recording.load();
                return disk != nullptr ? disk->Arrival() : 0;
            };
            m_shops.push_back(std::make_unique<ecshop::SandboxShop>(options));
            ASSERT_TRUE(m_shops.back()->Start());
            m_seeded.push_back(m_shops.back()->Articles());
        }
        WriteHome();
        http::SetAccessMethodProvider([] { return 1; });
    }

    void TearDown() override
    {
        http::SetAccessMethodProvider({});
        platform::SetRunDirectory({});
    }

    std::filesystem::path Home() const { return m_home.Path(); }

    void WriteHome()
    {
        for (const auto& [folder, prefix, count] :
            {std::tuple{"shared", "s", kSharedArticles}, std::tuple{"own", "o", kOwnArticles}}) {
            std::filesystem::create_directories(Home() / folder);
            for (int i = 1; i <= count; ++i) {
                const std::string name = prefix + std::to_string(i);
                m_files.push_back(Home() / folder / (name + ".txt"));
                ASSERT_TRUE(test::WriteFileBytes(m_files.back(), "<p>" + Token(name) + "</p>"));
            }
        }
        std::string fileTitles;
        for (int i = 1; i <= kSharedArticles + 2; ++i) {
            m_titles.push_back(FromUtf8("共用标题") + std::to_string(i));
            fileTitles += m_titles.back() + "\r\n";
        }
        ASSERT_TRUE(test::WriteFileBytes(Home() / "titles.txt", fileTitles));
        std::string ownTitles;
        for (int i = 1; i <= kOwnArticles + 2; ++i) {
            m_titles.push_back(FromUtf8("本站标题") + std::to_string(i));
            ownTitles += (i > 1 ? "\r\n" : "") + m_titles.back();
        }
        sites::SiteList list;
        for (int i = 0; i < 3; ++i) {
            const ecshop::SandboxShop& shop = *m_shops[static_cast<size_t>(i)];
            sites::SiteConfig site;
            site.enabled = true;
            site.domain = shop.Options().host + ":" + std::to_string(shop.Port());
            site.siteEncoding = i == 1 ? 1 : 0;
            site.adminDir = "admin";
            site.user = "admin";
            site.password = "admin123";
            site.securityCode.clear();
            site.articleDir = text::InternalPath(Home() / (i < 2 ? "shared" : "own"));
            site.fileFilter = "*.txt";
            site.categoryIds = "4";
            site.intervalMin = site.intervalMax = 0;
            site.deleteAfter = true;
            site.customTitles = true;
            site.customTitlesDelete = true;
            site.customTitlesSource = i < 2 ? text::InternalPath(Home() / "titles.txt") : ownTitles;
            list.Append(site);
        }
        config::ConfigStore store;
        store.Open(text::InternalPath(Home() / "Kestrune Courier.ini"), config::OpenMode::InMemory);
        ASSERT_TRUE(sites::SaveSites(store, list));
        ASSERT_TRUE(store.Save());
    }

    // One run over the run directory as the run command makes it: its lock and journal, the sites of its settings
    // file, three sites at once. The log's lines go to lines.
    void RunOnce(std::vector<std::string>& lines)
    {
        platform::SetRunDirectory(Home());
        RunRecords records;
        const std::string problem = OpenRunRecords(Home(), "power cut test", records);
        ASSERT_EQ(problem, "");
        config::ConfigStore store;
        store.Open(text::InternalPath(Home() / "Kestrune Courier.ini"), config::OpenMode::InMemory);
        sites::SiteList list;
        sites::LoadSites(store, list);
        RunOptions options;
        options.independent = true;
        options.concurrentSites = "3";
        options.accessMethod = 1;
        HeadlessHost host(options, nullptr);
        log::RunLog log;
        std::mutex linesMutex;
        log.SetView({[] {},
            [&](const log::LogRow& row) {
                const std::lock_guard lock(linesMutex);
                lines.push_back(text::ToUtf8(row.site + " " + row.message));
            }});
        UpdateRun update(list, log, host, &store);
        update.SetJournal(records.journal.get(), records::StartedBy::kCommand, records.history.get());
        update.ToggleRun(false);
    }

    // The articles each shop received beyond its seed data.
    std::vector<std::vector<ecshop::SandboxArticle>> Received() const
    {
        std::vector<std::vector<ecshop::SandboxArticle>> received;
        for (size_t i = 0; i < m_shops.size(); ++i) {
            std::vector<ecshop::SandboxArticle> articles = m_shops[i]->Articles();
            articles.erase(articles.begin(), articles.begin() + static_cast<long>(m_seeded[i].size()));
            received.push_back(std::move(articles));
        }
        return received;
    }

    // The titles still in their lists: the shared file and site 3's own list in the settings file.
    std::multiset<std::string> ListedTitles() const
    {
        std::multiset<std::string> listed;
        const auto add = [&listed](const std::string& text) {
            for (size_t start = 0; start < text.size();) {
                size_t end = text.find("\r\n", start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start)
                    listed.insert(text.substr(start, end - start));
                start = end + 2;
            }
        };
        add(test::ReadFileBytes(Home() / "titles.txt"));
        config::ConfigStore store;
        store.Open(text::InternalPath(Home() / "Kestrune Courier.ini"), config::OpenMode::InMemory);
        store.SelectSection(sites::SiteSection(3));
        add(store.ReadText(FromUtf8("指定标题数据")));
        return listed;
    }

    // Every line of every address file.
    std::set<std::string> ListedAddresses() const
    {
        std::set<std::string> listed;
        const std::filesystem::path folder = Home() / "文章地址";
        if (!std::filesystem::exists(folder))
            return listed;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = test::ReadFileBytes(entry.path());
            for (size_t start = 0; start < bytes.size();) {
                size_t end = bytes.find("\r\n", start);
                if (end == std::string::npos)
                    end = bytes.size();
                listed.insert(bytes.substr(start, end - start));
                start = end + 2;
            }
        }
        return listed;
    }

    // What the shops and the run directory must show once a run has gone to the end: each article in one shop,
    // its file and custom title gone, its address listed, and nothing left open.
    void ExpectEveryArticleOnce(const std::string& context)
    {
        std::map<std::string, int> titles;
        std::map<std::string, int> tokens;
        const std::set<std::string> addresses = ListedAddresses();
        const auto received = Received();
        for (size_t i = 0; i < received.size(); ++i) {
            for (const ecshop::SandboxArticle& article : received[i]) {
                ++titles[article.title];
                const size_t at = article.content.find("token-");
                ++tokens[article.content.substr(at, article.content.find("-end", at) + 4 - at)];
                const std::string address = ecshop::ArticleAddressOfId(
                    m_shops[i]->Options().host + ":" + std::to_string(m_shops[i]->Port()), false, article.id);
                EXPECT_TRUE(addresses.contains(address)) << context << "address not listed: " << address;
            }
        }
        for (const auto& [title, count] : titles)
            EXPECT_EQ(count, 1) << context << "published " << count << " times: " << text::ToUtf8(title);
        for (const std::filesystem::path& file : m_files) {
            const std::string token = Token(file.stem().string());
            EXPECT_EQ(tokens.contains(token) ? tokens[token] : 0, 1)
                << context << file.filename() << " published " << tokens[token] << " times";
            EXPECT_FALSE(std::filesystem::exists(file)) << context << file.filename() << " left after publishing";
        }
        const std::multiset<std::string> listed = ListedTitles();
        for (const std::string& title : m_titles) {
            EXPECT_EQ(listed.count(title), titles.contains(title) ? 0u : 1u)
                << context << text::ToUtf8(title)
                << (titles.contains(title) ? " left in its list although published" : " lost from its list");
        }
        records::RunDatabase database;
        ASSERT_TRUE(database.Open(records::RunDatabasePath(Home()))) << context << database.Message();
        records::Journal journal(database);
        EXPECT_TRUE(journal.OpenAttempts().empty()) << context << "attempts left open";
        EXPECT_TRUE(journal.RunFilesToSettle(0).empty()) << context << "runs left with files to settle";
    }

    // The run database of a restored state as the next run finds it an hour later: the requests of attempts on
    // their way can no longer arrive (the shops hold what they received before the cut).
    void AnHourLater()
    {
        const std::filesystem::path path = records::RunDatabasePath(Home());
        if (!std::filesystem::exists(path))
            return;
        records::SqliteDb db;
        ASSERT_TRUE(db.Open(path, false));
        db.Exec("UPDATE inflight SET sent_at = sent_at - 3600000");
    }

    struct Cut {
        size_t events;
        PowerCut kind;
        uint32_t seed;
    };

    // A recorded run: its disk, the articles of the shops when it began, and those each received during it.
    struct Recording {
        std::unique_ptr<PowerCutDisk> disk;
        std::vector<std::vector<ecshop::SandboxArticle>> before;
        std::vector<std::vector<ecshop::SandboxArticle>> received;
    };

    // Records one run from the state the run directory and the shops are in, which must end with every article
    // published once.
    Recording Record(const std::string& context)
    {
        Recording recording;
        for (const auto& shop : m_shops)
            recording.before.push_back(shop->Articles());
        recording.disk = std::make_unique<PowerCutDisk>(Home());
        g_recording.store(recording.disk.get());
        std::vector<std::string> lines;
        RunOnce(lines);
        g_recording.store(nullptr);
        recording.disk->Stop();
        ExpectEveryArticleOnce(context);
        for (size_t i = 0; i < m_shops.size(); ++i) {
            const int last = recording.before[i].empty() ? 0 : recording.before[i].back().id;
            std::vector<ecshop::SandboxArticle> received;
            for (ecshop::SandboxArticle& article : m_shops[i]->Articles()) {
                if (article.id > last)
                    received.push_back(std::move(article));
            }
            recording.received.push_back(std::move(received));
        }
        return recording;
    }

    // The shops as they were at the cut (with every request that had reached them), the run directory as the cut
    // left it, an hour later.
    void PutBack(const Recording& recording, const Cut& cut)
    {
        for (size_t i = 0; i < m_shops.size(); ++i) {
            std::vector<ecshop::SandboxArticle> articles = recording.before[i];
            for (const ecshop::SandboxArticle& article : recording.received[i]) {
                if (article.arrival < cut.events)
                    articles.push_back(article);
            }
            m_shops[i]->ReplaceArticles(std::move(articles));
        }
        recording.disk->Restore(cut.events, cut.kind, cut.seed);
        AnHourLater();
    }

    // Runs to the end over what each cut of the recording leaves, and checks each; false at the first that fails.
    bool TryCuts(const Recording& recording, const std::string& name)
    {
        const PowerCutDisk& disk = *recording.disk;
        const bool fast = m_home.InMemory();
        std::vector<Cut> cuts;
        for (const size_t events :
            EveryCut() || fast ? disk.CutsAfterChanges() : Spread(disk.CutsAfterChanges(), kOnDiskCuts))
            cuts.push_back({events, PowerCut::kDropUnsynced, 0});
        const std::vector<size_t> beforeSyncs = EveryCut()
            ? disk.CutsBeforeSyncs()
            : Spread(disk.CutsBeforeSyncs(), fast ? kDefaultCutsBeforeSyncs : kOnDiskCuts / 2);
        for (size_t i = 0; i < beforeSyncs.size(); ++i)
            cuts.push_back({beforeSyncs[i], PowerCut::kKeepSomeUnsynced, GetParam() * 1000 + static_cast<uint32_t>(i)});
        for (const Cut& cut : cuts) {
            const std::string context = name + disk.Describe(cut.events)
                + (cut.kind == PowerCut::kKeepSomeUnsynced
                        ? " (some unsynced writes kept, seed " + std::to_string(cut.seed) + ")"
                        : "")
                + ": ";
            PutBack(recording, cut);
            std::vector<std::string> lines;
            RunOnce(lines);
            ExpectEveryArticleOnce(context);
            // The first cut that fails is enough to look at, with what the next run logged.
            if (HasFailure()) {
                std::string log;
                for (const std::string& line : lines)
                    log += line + "\n";
                ADD_FAILURE() << context << "the next run's log:\n" << log;
                return false;
            }
        }
        std::printf("%zu cuts of %zu events: %s\n", cuts.size(), disk.EventCount(), name.c_str());
        return true;
    }

    ScratchHome m_home;
    std::vector<std::unique_ptr<ecshop::SandboxShop>> m_shops;
    std::vector<std::vector<ecshop::SandboxArticle>> m_seeded;
    std::vector<std::filesystem::path> m_files;
    std::vector<std::string> m_titles;
};

// The model the runs are checked against: only what was synced survives a cut, names only once their folder is.
TEST(PowerCutDisk, KeepsWhatWasSyncedAndNothingElse)
{
    const auto append = [](const std::filesystem::path& path, const std::string& bytes, bool sync) {
        const int fd = platform::OpenFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
        platform::WriteAll(fd, bytes);
        if (sync)
            platform::SyncFile(fd);
        platform::CloseFile(fd);
    };
    const struct {
        const char* name;
        void (*act)(const std::filesystem::path& root, decltype(append)& append);
        const char* expected; // the file "f" after the cut (nullptr: none)
    } cases[] = {
        {"a new file synced, its folder not", [](const auto& root, auto& write) { write(root / "f", "new", true); },
            nullptr},
        {"a new file synced with its folder",
            [](const auto& root, auto& write) {
                write(root / "f", "new", true);
                platform::SyncFolder(root);
            },
            "new"},
        {"lines added without a sync", [](const auto& root, auto& write) { write(root / "old", "more", false); },
            nullptr},
        {"a file replaced whole",
            [](const auto& root, auto&) { config::WriteFileAtomically(root / "old", "replaced"); }, nullptr},
        {"a file removed, its folder not synced", [](const auto& root, auto&) { platform::RemoveFile(root / "old"); },
            nullptr},
    };
    for (const auto& c : cases) {
        test::TempDir root;
        ASSERT_TRUE(test::WriteFileBytes(root.Path() / "old", "old"));
        PowerCutDisk disk(root.Path());
        c.act(root.Path(), append);
        disk.Stop();
        disk.Restore(disk.EventCount(), PowerCut::kDropUnsynced, 0);
        EXPECT_EQ(std::filesystem::exists(root.Path() / "f"), c.expected != nullptr) << c.name;
        if (c.expected != nullptr) {
            EXPECT_EQ(test::ReadFileBytes(root.Path() / "f"), c.expected) << c.name;
        }
        const std::string old = test::ReadFileBytes(root.Path() / "old");
        EXPECT_EQ(old, std::string(c.name).starts_with("a file replaced") ? "replaced" : "old") << c.name;
    }
}

TEST_P(PowerCutRun, TheNextRunFinishesARunCutOffAtAnyInstantWithEachArticleOnce)
{
    const Recording first = Record("the recorded run: ");
    if (!TryCuts(first, "power cut "))
        return;
    // A run that settles one cut off (an article had just reached a shop: it is recovered) is cut off in turn.
    const std::vector<size_t> arrivals = first.disk->CutsAfterArrivals();
    ASSERT_FALSE(arrivals.empty());
    const size_t middle = arrivals[arrivals.size() / 2];
    PutBack(first, {middle, PowerCut::kDropUnsynced, 0});
    const Recording second = Record("the run after a power cut " + first.disk->Describe(middle) + ": ");
    TryCuts(second, "power cut " + first.disk->Describe(middle) + ", then in the next run ");
}

INSTANTIATE_TEST_SUITE_P(Recorded, PowerCutRun, ::testing::ValuesIn(Seeds()));

} // namespace
} // namespace kc::run::testing
