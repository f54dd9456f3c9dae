// The history at scale: generates a run database of a site group's year (sites × days × articles, with a few
// sites in trouble), then times the dashboard, one site's history and the retention, and the report page of a
// run over thousands of sites.
//
//   kc_history_bench generate DIR [--sites N] [--days N] [--per-day N]   a run directory with its run database
//   kc_history_bench measure DIR [--trials N] [--keep-days N]            the queries and the page on it; then
//                                                                       the retention (default 363 days: a day goes)
//   kc_history_bench report [--sites N] [--trials N] [--write FILE]      the report page of one large run
#include "records/days.h"
#include "records/history.h"
#include "records/history_queries.h"
#include "records/run_database.h"
#include "run/history_dashboard.h"
#include "run/run_outcomes.h"
#include "run/run_report.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time since the given point, in seconds, on the monotonic clock.
double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Scans from argv[2] onwards for the name and returns the next argument through atoi. For "measure
// DIR --trials 5" it returns 5. A name given as the last argument has no value and gives the
// fallback, and a value that is not a number gives 0.
int Option(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == name)
            return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// Runs one SQL statement; on failure the statement and the database's last error go to stderr and
// false is returned.
bool Exec(kc::records::RunDatabase& database, const char* sql)
{
    if (database.Db().Exec(sql))
        return true;
    std::fprintf(stderr, "kc_history_bench: %s: %s\n", sql, database.Db().LastError().c_str());
    return false;
}

// The rows the runs would have written, a day at a time in one transaction: a run a day over every site.
int Generate(const std::filesystem::path& home, int sites, int days, int perDay)
{
    std::filesystem::create_directories(home);
    const std::filesystem::path path = kc::records::RunDatabasePath(home);
    // Any earlier database at this path is removed, so generation always starts from an empty
    // file.
    std::filesystem::remove(path);
    kc::records::RunDatabase database;
    if (!database.Open(path)) {
        std::fprintf(stderr, "kc_history_bench: %s\n", database.Message().c_str());
        // Exit 2 means the database could not be opened; exit 1 means a statement failed.
        return 2;
    }
    const auto started = Clock::now();
    // A fixed seed gives the same titles and the same failure draws on every generation.
    std::mt19937 random(7);
    const std::string titleWords[] = {KC_TEXT("春季茶园养护要点"), KC_TEXT("家用咖啡机清洁指南"),
        KC_TEXT("旧书收藏的小知识"), KC_TEXT("阳台种菜入门"), KC_TEXT("如何挑选合适的跑步鞋")};
    const std::string exists = KC_TEXT("文章 ... 已经存在");
    const std::string timeout = KC_TEXT("没有收到网站的回答：网站在限定的时间内没有回答");
    const std::string login = KC_TEXT("登录失败");
    std::vector<int64_t> siteIds;
    // One site id per site, kept in order so that siteIds[s] belongs to loop index s below.
    for (int s = 1; s <= sites; ++s) {
        const std::lock_guard lock(database.Mutex());
        siteIds.push_back(database.SiteId("shop" + std::to_string(s) + ".example.com", "admin"));
    }
    const int64_t dayMs = 86'400'000;
    // Runs are laid out from `days` days before now, one 24-hour slot each, starting an hour into
    // the slot. With days = 365, day 364 starts at now − 365 days + 364 days + 1 h, which is 23
    // hours ago.
    const int64_t firstMs = kc::records::NowMs() - int64_t{days} * dayMs;
    int64_t attempts = 0;
    for (int d = 0; d < days; ++d) {
        // The lock is held and one transaction is open for the whole day, so each day's rows are
        // committed together.
        const std::lock_guard lock(database.Mutex());
        if (!Exec(database, "BEGIN"))
            return 1;
        const int64_t runStart = firstMs + int64_t{d} * dayMs + 3'600'000;
        // The day key of site_days and reason_days is taken from the run's start, not from each
        // attempt's time.
        const int day = kc::records::LocalDay(runStart);
        // The run row is inserted with zero totals; the UPDATE after the site loop fills them in
        // once they are summed.
        kc::records::Statement& run = database.Cached(
            "INSERT INTO runs(started_at, ended_at, started_by, pid, end_state, published, failed, mode, options) "
            "VALUES(?, ?, 3, 1, 1, 0, 0, 1, ?)");
        run.Bind(1, runStart).Bind(2, runStart + 1'800'000).Bind(3, KC_TEXT("先后独立更新，同时更新站点数 10"));
        run.Run();
        // The id of the runs row just inserted, used as run_id in every row below.
        const int64_t runId = database.Db().LastInsertId();
        int64_t runPublished = 0;
        int64_t runFailed = 0;
        // The order is fixed: index 0 counts "exists", 1 counts timeouts and 2 counts login
        // failures, as the increments below rely on.
        std::vector<std::pair<std::string, int64_t>> reasons = {{exists, 0}, {timeout, 0}, {login, 0}};
        for (int s = 0; s < sites; ++s) {
            // Three sites whose password changed a week ago, one whose shop refuses everything for ten days,
            // one that fails a good half of its articles.
            const bool loginFails = s < 3 && d >= days - 7;
            const bool refuses = s == 3 && d >= days - 10;
            const double failShare = s == 4 ? 0.5 : 0.03;
            int published = 0;
            int failed = 0;
            // Sites start one second apart, articles three seconds apart, and each attempt
            // finishes 800 ms after it was sent.
            const int64_t siteStart = runStart + s * 1000;
            // A site whose login failed writes no attempts; it counts one login failure for the
            // day.
            if (!loginFails) {
                kc::records::Statement& insert = database.Cached(
                    "INSERT INTO attempts(run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, "
                    "category_id, flags, outcome, finished_at, address, reason) VALUES(?, ?, ?, ?, 90000, ?, ?, ?, 1, "
                    "?, ?, ?, ?)");
                for (int a = 0; a < perDay; ++a) {
                    const int64_t at = siteStart + a * 3000;
                    // The running number d × perDay + a makes titles unique within one site over
                    // the whole span, while other sites reuse the same numbers.
                    const std::string title = titleWords[random() % 5] + std::to_string(d * perDay + a);
                    // A refusing site fails every article; the others fail when a uniform draw
                    // falls below their share.
                    const bool fails = refuses || std::uniform_real_distribution<double>(0, 1)(random) < failShare;
                    insert.Bind(1, runId).Bind(2, siteIds[static_cast<size_t>(s)]).Bind(3, at).Bind(4, at);
                    insert.Bind(5, title).Bind(
                        6, KC_TEXT("/home/user/文章/站点") + std::to_string(s + 1) + "/" + title + ".txt");
                    insert.Bind(7, 4 + s % 5).Bind(8, fails ? 2 : 1).Bind(9, at + 800);
                    if (fails) {
                        // A failure has no address. Its reason is "exists" when the site refuses
                        // or the article index is even, otherwise it is the timeout. For example,
                        // site 4 failing article 3 records the timeout.
                        insert.BindNull(10).Bind(11, (refuses || a % 2 == 0) ? exists : timeout);
                        ++failed;
                        ++(refuses || a % 2 == 0 ? reasons[0].second : reasons[1].second);
                    } else {
                        // A published article gets an address whose id is its running number plus
                        // 10, and no reason.
                        insert
                            .Bind(10,
                                "http://shop" + std::to_string(s + 1)
                                    + ".example.com/article.php?id=" + std::to_string(d * perDay + a + 10))
                            .BindNull(11);
                        ++published;
                    }
                    insert.Run();
                    ++attempts;
                }
            } else {
                ++reasons[2].second;
            }
            kc::records::Statement& siteRun = database.Cached(
                "INSERT INTO site_runs(run_id, site_id, started_at, ended_at, login, published, failed, answer_ms) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
            siteRun.Bind(1, runId)
                .Bind(2, siteIds[static_cast<size_t>(s)])
                .Bind(3, siteStart)
                .Bind(4, siteStart + 60000);
            // Login 2 marks a failed login and 1 a good one; answer_ms stays between 200 and 1099.
            siteRun.Bind(5, loginFails ? 2 : 1).Bind(6, published).Bind(7, failed).Bind(8, 200 + (s * 37) % 900);
            siteRun.Run();
            // One site_days row per site and day, with a runs count of 1 because there is one run
            // a day.
            kc::records::Statement& siteDay = database.Cached("INSERT INTO site_days(site_id, day, published, failed, "
                                                              "login_failures, runs) VALUES(?, ?, ?, ?, ?, 1)");
            siteDay.Bind(1, siteIds[static_cast<size_t>(s)]).Bind(2, day).Bind(3, published).Bind(4, failed);
            siteDay.Bind(5, loginFails ? 1 : 0);
            siteDay.Run();
            runPublished += published;
            runFailed += failed;
        }
        // Reasons with no failures that day get no reason_days row.
        for (const auto& [reason, count] : reasons) {
            if (count == 0)
                continue;
            kc::records::Statement& byReason
                = database.Cached("INSERT INTO reason_days(day, reason, failures) VALUES(?, ?, ?)");
            byReason.Bind(1, day).Bind(2, reason).Bind(3, count);
            byReason.Run();
        }
        kc::records::Statement& total = database.Cached("UPDATE runs SET published = ?, failed = ? WHERE id = ?");
        total.Bind(1, runPublished).Bind(2, runFailed).Bind(3, runId);
        total.Run();
        if (!Exec(database, "COMMIT"))
            return 1;
    }
    {
        const std::lock_guard lock(database.Mutex());
        // The WAL is checkpointed and truncated, so the main database file holds every row before
        // its size is read below.
        Exec(database, "PRAGMA wal_checkpoint(TRUNCATE)");
    }
    database.Close();
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    // The bytes-per-attempt figure is guarded for zero attempts.
    std::printf("generated %lld attempts of %d sites over %d days in %.1f s: %.1f MB, %.0f bytes an attempt\n",
        static_cast<long long>(attempts), sites, days, Seconds(started), static_cast<double>(bytes) / 1e6,
        attempts > 0 ? static_cast<double>(bytes) / static_cast<double>(attempts) : 0.0);
    return 0;
}

// Returns the fastest of `trials` runs of work. With zero or fewer trials it returns 1e9.
template <class F> double Best(int trials, F&& work)
{
    double best = 1e9;
    for (int t = 0; t < trials; ++t) {
        const auto started = Clock::now();
        work();
        best = std::min(best, Seconds(started));
    }
    return best;
}

int Measure(const std::filesystem::path& home, int trials, int argc, char** argv)
{
    kc::records::RunDatabase database;
    const auto opening = Clock::now();
    if (!database.Open(kc::records::RunDatabasePath(home))) {
        std::fprintf(stderr, "kc_history_bench: %s\n", database.Message().c_str());
        return 2;
    }
    std::printf("open: %.3f s\n", Seconds(opening));
    const int today = kc::records::LocalDay(kc::records::NowMs());
    size_t pageBytes = 0;
    // The window runs from today − 29 to today, which is 30 days including today.
    const double month = Best(trials, [&] {
        pageBytes = kc::run::HistoryDashboardPage(database, {today - 29, today, today}, "/bench", 180).size();
    });
    std::printf("dashboard, 30 days: %.3f s (%.1f MB page)\n", month, static_cast<double>(pageBytes) / 1e6);
    const double year = Best(trials, [&] {
        pageBytes = kc::run::HistoryDashboardPage(database, {today - 364, today, today}, "/bench", 180).size();
    });
    std::printf("dashboard, 365 days: %.3f s (%.1f MB page)\n", year, static_cast<double>(pageBytes) / 1e6);
    const double site = Best(trials, [&] {
        // Falls back to site id 1 when shop500 is not in the database, for instance when fewer
        // than 500 sites were generated.
        const auto found = kc::records::FindSites(database, "shop500.example.com");
        const int64_t id = found.empty() ? 1 : found.front().first;
        kc::records::LastRuns(database, 10, 0, id);
        kc::records::SiteSummaries(database, today - 29, today, id);
        kc::records::SiteAttempts(database, id, kc::records::NowMs() - 31LL * 86'400'000, 50);
    });
    std::printf("one site (history --site): %.3f s\n", site);
    kc::records::History history(database);
    // Retention runs once, outside Best, because it deletes rows from the database: a second pass
    // would find nothing left to delete, and a later measure sees fewer rows.
    history.SetRetentionDays(Option(argc, argv, "--keep-days", 363));
    const auto retaining = Clock::now();
    const int64_t deleted = history.ApplyRetention(kc::records::NowMs());
    std::printf(
        "retention of one day's rows: %.3f s (%lld rows)\n", Seconds(retaining), static_cast<long long>(deleted));
    return 0;
}

// Builds a large report in memory, with no database involved, and times only the rendering of its
// page.
int Report(int sites, int trials, const char* output)
{
    kc::run::RunReport report;
    report.title = "更新报告";
    report.when = "2026-12-13 08:00:00";
    report.duration = KC_TEXT("1.5 时");
    for (int s = 1; s <= sites; ++s) {
        kc::run::ReportSite site;
        site.number = s;
        site.label = "shop" + std::to_string(s) + ".example.com(admin)";
        // Every 97th site fails its login; it publishes nothing and gets one extra failure entry
        // below.
        site.login = s % 97 == 0 ? kc::records::Login::kFailed : kc::records::Login::kLoggedIn;
        site.articleTotal = 40;
        site.published = site.login == kc::records::Login::kFailed ? 0 : 20;
        site.answerMs = 300 + s % 400;
        for (int a = 0; a < site.published; ++a)
            site.addresses.push_back(
                "http://shop" + std::to_string(s) + ".example.com/article.php?id=" + std::to_string(a));
        // Every 13th site has two failed articles, each carrying 400 bytes of detail.
        if (s % 13 == 0) {
            site.failed = 2;
            for (int f = 0; f < 2; ++f)
                site.failures.push_back(
                    {false, KC_TEXT("标题") + std::to_string(f), KC_TEXT("文章 ... 已经存在"), std::string(400, 'x')});
        }
        if (site.login == kc::records::Login::kFailed)
            site.failures.push_back({true, {}, KC_TEXT("您输入的帐号信息不正确"), "login page"});
        // The report totals are summed from the sites, so they match the per-site figures.
        report.publishedTotal += site.published;
        report.failedTotal += site.failed;
        report.sites.push_back(std::move(site));
    }
    std::string page;
    const double best = Best(trials, [&] { page = kc::run::RunReportPage(report); });
    std::printf("report page of %d sites: %.3f s (%.1f MB)\n", sites, best, static_cast<double>(page.size()) / 1e6);
    // The page is written only when --write was given; a failed open or a short write returns 1.
    if (output != nullptr) {
        std::FILE* file = std::fopen(output, "wb");
        if (file == nullptr || std::fwrite(page.data(), 1, page.size(), file) != page.size()) {
            std::fprintf(stderr, "kc_history_bench: cannot write %s\n", output);
            return 1;
        }
        std::fclose(file);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc > 2)
        return Generate(argv[2], Option(argc, argv, "--sites", 1000), Option(argc, argv, "--days", 365),
            Option(argc, argv, "--per-day", 20));
    if (command == "measure" && argc > 2)
        return Measure(argv[2], Option(argc, argv, "--trials", 3), argc, argv);
    if (command == "report")
        return Report(Option(argc, argv, "--sites", 5000), Option(argc, argv, "--trials", 3),
            argc > 2 && std::string(argv[argc - 2]) == "--write" ? argv[argc - 1] : nullptr);
    // Unknown commands, or generate and measure without DIR, print the usage and exit with 2.
    std::fputs("Usage: kc_history_bench generate DIR [--sites N] [--days N] [--per-day N]\n"
               "       kc_history_bench measure DIR [--trials N]\n"
               "       kc_history_bench report [--sites N] [--trials N] [--write FILE]\n",
        stderr);
    return 2;
}
