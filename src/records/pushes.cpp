// The pushes' rows.
#include "records/pushes.h"

#include "records/run_database.h"

#include <mutex>

namespace kc::records {
namespace {

// Builds the meta key of a site's quota mark from the site's row id and the engine's number: site
// 7 with IndexNow gives "quota_ended:7:2", so each site and engine pair keeps one mark of its own.
std::string QuotaKey(int64_t site, Engine engine)
{
    return "quota_ended:" + std::to_string(site) + ":" + std::to_string(static_cast<int>(engine));
}

} // namespace

std::vector<PublishedAddress> AddressesToPush(
    RunDatabase& database, std::string_view domain, std::string_view user, Engine engine, int64_t sinceMs, bool all)
{
    const std::lock_guard lock(database.Mutex());
    // The results that wait for the next commit count: an address taken a moment ago is not offered again.
    database.Flush();
    const int64_t site = database.SiteId(domain, user);
    Statement& select = database.Cached(
        "SELECT a.id, a.address FROM attempts a WHERE a.site_id = ? AND a.started_at >= ? AND a.outcome IN (1, 5) "
        "AND a.address IS NOT NULL AND (? OR NOT EXISTS (SELECT 1 FROM pushes p WHERE p.attempt_id = a.id AND "
        "p.engine = ? AND p.state = 1)) ORDER BY a.started_at, a.id");
    // The third parameter is the SQL's "? OR": with all it is 1, so the NOT EXISTS test is never
    // reached and every published address returns; with 0 only those without a taken push (state
    // 1) for this engine return.
    select.Bind(1, site).Bind(2, sinceMs).Bind(3, int64_t{all ? 1 : 0}).Bind(4, static_cast<int64_t>(engine));
    std::vector<PublishedAddress> out;
    // Each row becomes an attempt id and its address, oldest attempt first.
    while (select.Step())
        out.push_back({select.Int(0), select.Bytes(1)});
    select.Reset();
    return out;
}

bool RecordPush(
    RunDatabase& database, int64_t attemptId, Engine engine, int state, std::string_view reason, int64_t nowMs)
{
    // Rides with the next commit, as the outcomes do: every commit is synced, and a result lost with the process
    // only has its address offered to the engine once more.
    database.Defer([&database, attemptId, engine, state, reason = std::string(reason), nowMs] {
        Statement& insert = database.Cached(
            "INSERT OR REPLACE INTO pushes(attempt_id, engine, state, reason, at) VALUES(?, ?, ?, ?, ?)");
        insert.Bind(1, attemptId).Bind(2, static_cast<int64_t>(engine)).Bind(3, int64_t{state});
        // An empty reason is kept as NULL rather than as an empty text.
        if (reason.empty())
            insert.BindNull(4);
        else
            insert.Bind(4, reason);
        insert.Bind(5, nowMs);
        return insert.Run();
    });
    // Always true: the insert only runs at the next commit, and its failure shows there, not here.
    return true;
}

PushCounts CountPushes(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine)
{
    const std::lock_guard lock(database.Mutex());
    database.Flush();
    const int64_t site = database.SiteId(domain, user);
    // Every published or recovered attempt with an address is counted once; the EXISTS sum counts
    // those the engine has taken.
    Statement& select = database.Cached(
        "SELECT count(*), sum(EXISTS (SELECT 1 FROM pushes p WHERE p.attempt_id = a.id AND p.engine = ? AND "
        "p.state = 1)) FROM attempts a WHERE a.site_id = ? AND a.outcome IN (1, 5) AND a.address IS NOT NULL");
    select.Bind(1, static_cast<int64_t>(engine)).Bind(2, site);
    PushCounts counts;
    if (select.Step()) {
        counts.taken = select.Int(1);
        // Waiting is the rest: 10 published with 7 taken leaves 3 waiting. Without a row both stay
        // 0.
        counts.waiting = select.Int(0) - counts.taken;
    }
    select.Reset();
    return counts;
}

bool RecordSitemap(RunDatabase& database, std::string_view domain, std::string_view user, bool rebuilt,
    std::string_view address, std::string_view reason, int64_t nowMs)
{
    const std::lock_guard lock(database.Mutex());
    const int64_t site = database.SiteId(domain, user);
    Statement& insert = database.Cached(
        "INSERT OR REPLACE INTO sitemaps(site_id, at, rebuilt, address, reason) VALUES(?, ?, ?, ?, ?)");
    insert.Bind(1, site).Bind(2, nowMs).Bind(3, int64_t{rebuilt ? 1 : 0}).Bind(4, address).Bind(5, reason);
    return insert.Run();
}

// One row per site and engine holds only the latest day, replacing any earlier one.
bool SetQuotaEnded(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine, int day)
{
    const std::lock_guard lock(database.Mutex());
    Statement& insert = database.Cached("INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    insert.Bind(1, QuotaKey(database.SiteId(domain, user), engine)).Bind(2, int64_t{day});
    return insert.Run();
}

bool QuotaEnded(RunDatabase& database, std::string_view domain, std::string_view user, Engine engine, int day)
{
    const std::lock_guard lock(database.Mutex());
    Statement& select = database.Cached("SELECT value FROM meta WHERE key = ?");
    select.Bind(1, QuotaKey(database.SiteId(domain, user), engine));
    // Only the stored day itself counts: a mark set on day 20 reads as not ended on day 21, and a
    // site without a mark reads as not ended.
    const bool ended = select.Step() && select.Int(0) == day;
    select.Reset();
    return ended;
}

} // namespace kc::records
