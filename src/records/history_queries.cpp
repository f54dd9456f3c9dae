// The history's queries and the trouble rules.
#include "records/history_queries.h"

#include "records/run_database.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace kc::records {

// The database's mutex is held for the whole read, so the cached statement is bound, stepped and
// reset with no other caller interleaving.
std::vector<RunRow> LastRuns(RunDatabase& database, int limit, int64_t sinceMs, int64_t siteId)
{
    const std::lock_guard lock(database.Mutex());
    // With siteId 0 the always-true "? = 0" term admits every run, and the sites count comes from
    // a subquery. Otherwise the join to site_runs keeps only the site's runs, takes its own
    // published and failed counts, and fixes the sites column at 1.
    Statement& select = siteId == 0
        ? database.Cached("SELECT r.id, r.started_at, r.ended_at, r.started_by, r.end_state, r.mode, r.options, "
                          "r.published, r.failed, (SELECT COUNT(*) FROM site_runs s WHERE s.run_id = r.id), r.pid, "
                          "r.report FROM runs r WHERE r.started_at >= ? AND ? = 0 ORDER BY r.id DESC LIMIT ?")
        : database.Cached("SELECT r.id, r.started_at, r.ended_at, r.started_by, r.end_state, r.mode, r.options, "
                          "s.published, s.failed, 1, r.pid, r.report FROM site_runs s JOIN runs r ON r.id = s.run_id "
                          "WHERE r.started_at >= ? AND s.site_id = ? ORDER BY r.id DESC LIMIT ?");
    // Both statements take the same three parameters in the same order, so one bind chain serves
    // either branch.
    select.Bind(1, sinceMs).Bind(2, siteId).Bind(3, static_cast<int64_t>(limit));
    std::vector<RunRow> runs;
    while (select.Step()) {
        RunRow row;
        row.id = select.Int(0);
        row.startedAt = select.Int(1);
        row.endedAt = select.Int(2);
        row.startedBy = static_cast<StartedBy>(select.Int(3));
        row.endState = static_cast<int>(select.Int(4));
        row.mode = static_cast<int>(select.Int(5));
        row.options = select.Bytes(6);
        row.published = select.Int(7);
        row.failed = select.Int(8);
        row.sites = select.Int(9);
        row.pid = select.Int(10);
        row.report = select.Bytes(11);
        runs.push_back(std::move(row));
    }
    // Resetting after the last step leaves the cached statement ready for the next call.
    select.Reset();
    return runs;
}

std::vector<SiteSummary> SiteSummaries(RunDatabase& database, int fromDay, int toDay, int64_t siteId)
{
    const std::lock_guard lock(database.Mutex());
    // Keying by site id gives the output in ascending id order. It also lets the later passes drop
    // rows whose site was not loaded in this first pass.
    std::map<int64_t, SiteSummary> sites;
    {
        // One site reads its own rows by their keys; all sites read each table once.
        Statement& select = siteId != 0 ? database.Cached("SELECT id, domain, user FROM sites WHERE id = ?")
                                        : database.Cached("SELECT id, domain, user FROM sites WHERE ? = 0");
        select.Bind(1, siteId);
        while (select.Step()) {
            // operator[] creates the summary on first sight of the id; the following lines fill
            // it.
            SiteSummary& site = sites[select.Int(0)];
            site.siteId = select.Int(0);
            site.domain = select.Bytes(1);
            site.user = select.Bytes(2);
        }
        select.Reset();
    }
    // The period's days, and over all time the first, last and last published days.
    {
        Statement& select = siteId != 0
            ? database.Cached(
                "SELECT site_id, day, published, failed, login_failures, runs FROM site_days WHERE site_id = ?")
            : database.Cached(
                "SELECT site_id, day, published, failed, login_failures, runs FROM site_days WHERE ? = 0");
        select.Bind(1, siteId);
        while (select.Step()) {
            // Day rows of a site that has no row in sites are skipped.
            const auto found = sites.find(select.Int(0));
            if (found == sites.end())
                continue;
            SiteSummary& site = found->second;
            DayTotals day;
            day.day = static_cast<int>(select.Int(1));
            day.published = select.Int(2);
            day.failed = select.Int(3);
            day.loginFailures = select.Int(4);
            day.runs = select.Int(5);
            // Example: days 100 (1 run) and 105 (2 runs, 3 published), period 104 to 110. This
            // gives firstDay 100, lastRunDay 105 and lastPublishedDay 105, but only day 105
            // reaches total and days. firstDay uses 0 as unset, so the first day seen seeds the
            // min.
            if (day.runs > 0) {
                site.firstDay = site.firstDay == 0 ? day.day : std::min(site.firstDay, day.day);
                site.lastRunDay = std::max(site.lastRunDay, day.day);
            }
            if (day.published > 0)
                site.lastPublishedDay = std::max(site.lastPublishedDay, day.day);
            // The period filter comes after the all-time markers, so those markers cover days
            // outside the period too.
            if (day.day < fromDay || day.day > toDay)
                continue;
            site.total.published += day.published;
            site.total.failed += day.failed;
            site.total.loginFailures += day.loginFailures;
            site.total.runs += day.runs;
            site.days.push_back(day);
        }
        select.Reset();
    }
    // The logins of each site's last three runs, and the answer times of the period's runs.
    {
        // For all sites, ROW_NUMBER per site keeps the three newest runs. Ordering by site_id then
        // n pushes each site's logins newest first.
        Statement& select = siteId != 0
            ? database.Cached("SELECT site_id, login FROM site_runs WHERE site_id = ? ORDER BY run_id DESC LIMIT 3")
            : database.Cached("SELECT site_id, login FROM (SELECT site_id, login, ROW_NUMBER() OVER (PARTITION BY "
                              "site_id ORDER BY run_id DESC) AS n FROM site_runs WHERE ? = 0) WHERE n <= 3 "
                              "ORDER BY site_id, n");
        select.Bind(1, siteId);
        while (select.Step()) {
            const auto found = sites.find(select.Int(0));
            if (found != sites.end())
                found->second.lastLogins.push_back(static_cast<Login>(select.Int(1)));
        }
        select.Reset();
    }
    {
        // The period in ms from its days (a day early: local days and UTC need not meet).
        const int64_t fromMs = (int64_t{fromDay} - 1) * 86'400'000;
        // fromMs is one day before fromDay: for fromDay 20000 it is 19999 × 86,400,000 =
        // 1,727,913,600,000. There is no upper bound, so runs after toDay are included as well.
        Statement& select = siteId != 0
            ? database.Cached("SELECT site_id, answer_ms FROM site_runs WHERE site_id = ? AND started_at >= ? "
                              "AND answer_ms IS NOT NULL")
            : database.Cached("SELECT site_id, answer_ms FROM site_runs WHERE ? = 0 AND started_at >= ? "
                              "AND answer_ms IS NOT NULL");
        select.Bind(1, siteId).Bind(2, fromMs);
        std::map<int64_t, std::vector<int64_t>> times;
        while (select.Step())
            times[select.Int(0)].push_back(select.Int(1));
        select.Reset();
        for (auto& [id, values] : times) {
            const auto found = sites.find(id);
            if (found == sites.end() || values.empty())
                continue;
            // For an even count this takes the upper middle value. For {40, 10, 30, 20}, index 2
            // after nth_element holds 30, not the mean of 20 and 30.
            const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
            std::nth_element(values.begin(), middle, values.end());
            found->second.answerMs = *middle;
        }
    }
    std::vector<SiteSummary> out;
    out.reserve(sites.size());
    for (auto& [id, site] : sites) {
        // site_days is read without ORDER BY, so each site's days are sorted here before the
        // summary is moved out.
        std::sort(
            site.days.begin(), site.days.end(), [](const DayTotals& a, const DayTotals& b) { return a.day < b.day; });
        out.push_back(std::move(site));
    }
    return out;
}

// Both bounds are inclusive through BETWEEN, and rows come ordered by day, then reason.
std::vector<ReasonDay> ReasonDays(RunDatabase& database, int fromDay, int toDay)
{
    const std::lock_guard lock(database.Mutex());
    Statement& select = database.Cached(
        "SELECT day, reason, failures FROM reason_days WHERE day BETWEEN ? AND ? ORDER BY day, reason");
    select.Bind(1, static_cast<int64_t>(fromDay)).Bind(2, static_cast<int64_t>(toDay));
    std::vector<ReasonDay> rows;
    while (select.Step())
        rows.push_back({static_cast<int>(select.Int(0)), select.Bytes(1), select.Int(2)});
    select.Reset();
    return rows;
}

// Only the attempts table is read, so attempts still in inflight are not returned.
std::vector<AttemptRow> SiteAttempts(RunDatabase& database, int64_t siteId, int64_t sinceMs, int limit)
{
    const std::lock_guard lock(database.Mutex());
    Statement& select = database.Cached("SELECT id, run_id, started_at, title, source_path, category_id, outcome, "
                                        "address, reason, record FROM attempts "
                                        "WHERE site_id = ? AND started_at >= ? ORDER BY started_at DESC LIMIT ?");
    select.Bind(1, siteId).Bind(2, sinceMs).Bind(3, static_cast<int64_t>(limit));
    std::vector<AttemptRow> rows;
    while (select.Step()) {
        AttemptRow row;
        row.id = select.Int(0);
        row.runId = select.Int(1);
        row.startedAt = select.Int(2);
        row.title = select.Bytes(3);
        row.sourcePath = select.Bytes(4);
        row.categoryId = select.Int(5);
        row.outcome = static_cast<int>(select.Int(6));
        row.address = select.Bytes(7);
        row.reason = select.Bytes(8);
        row.recordPath = select.Bytes(9);
        rows.push_back(std::move(row));
    }
    select.Reset();
    return rows;
}

std::vector<std::pair<int64_t, std::string>> FindSites(RunDatabase& database, std::string_view text)
{
    const std::lock_guard lock(database.Mutex());
    // Every site is scanned. Exact matches on domain or label take precedence, and partial matches
    // are returned only when there is no exact one.
    Statement& select = database.Cached("SELECT id, domain, user FROM sites ORDER BY id");
    std::vector<std::pair<int64_t, std::string>> exact;
    std::vector<std::pair<int64_t, std::string>> partial;
    while (select.Step()) {
        const std::string domain = select.Bytes(1);
        const std::string label = domain + "(" + select.Bytes(2) + ")";
        if (domain == text || label == text)
            exact.emplace_back(select.Int(0), label);
        else if (!text.empty() && domain.find(text) != std::string::npos)
            partial.emplace_back(select.Int(0), label);
    }
    select.Reset();
    // Example: with domains "shop" and "myshop", text "shop" returns only "shop", while "sho"
    // returns both as partial matches.
    return exact.empty() ? partial : exact;
}

std::vector<TroubleRule> TroubleOf(const SiteSummary& site, int today)
{
    std::vector<TroubleRule> rules;
    // At least three logins are needed. Both kFailed and kIncomplete count as failing, and a
    // pending or successful login among the last three clears the rule.
    if (site.lastLogins.size() >= 3
        && std::all_of(site.lastLogins.begin(), site.lastLogins.begin() + 3,
            [](Login login) { return login == Login::kFailed || login == Login::kIncomplete; }))
        rules.push_back(TroubleRule::kLoginFailing);
    // Still run (a run in the last seven days), run for seven days and more, and nothing in the last seven.
    const int weekStart = today - 6;
    // Example: today 200 gives weekStart 194. With lastRunDay 198, firstDay 180 and
    // lastPublishedDay 190 the rule applies. A never-published site has lastPublishedDay 0, which
    // is also below weekStart.
    if (site.lastRunDay >= weekStart && site.firstDay != 0 && site.firstDay < weekStart
        && site.lastPublishedDay < weekStart)
        rules.push_back(TroubleRule::kNothingPublished);
    // These are the period's totals. Example: 4 published and 2 failed gives tried 6, and 2 × 3 =
    // 6 is not over 6, so no rule. With 3 failed of 6, 9 > 6 and the rule applies. Multiplying
    // avoids integer division.
    const int64_t tried = site.total.published + site.total.failed;
    if (tried >= 3 && site.total.failed * 3 > tried)
        rules.push_back(TroubleRule::kManyFailures);
    return rules;
}

const char* TroubleKey(TroubleRule rule)
{
    // A value outside the three rules falls through to the empty string.
    switch (rule) {
    case TroubleRule::kLoginFailing:
        return "login_failed_last_3_runs";
    case TroubleRule::kNothingPublished:
        return "nothing_published_7_days";
    case TroubleRule::kManyFailures:
        return "failures_over_a_third";
    }
    return "";
}

const char* TroubleCaption(TroubleRule rule)
{
    // Same mapping as TroubleKey; a value outside the three rules gets the empty string.
    switch (rule) {
    case TroubleRule::kLoginFailing:
        return "最近三次更新都登录失败";
    case TroubleRule::kNothingPublished:
        return "七天没有发布文章";
    case TroubleRule::kManyFailures:
        return "失败超过三分之一";
    }
    return "";
}

} // namespace kc::records
