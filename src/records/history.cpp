// Writing the history's rows.
#include "records/history.h"

#include "records/days.h"
#include "records/run_database.h"

#include <mutex>
#include <string>

namespace kc::records {

bool History::SiteStarted(int64_t runId, std::string_view domain, std::string_view user, int64_t nowMs)
{
    // The database mutex covers SiteId and the queueing of the deferred work; an id of 0 is taken
    // as failure, and nothing is queued.
    const std::lock_guard lock(m_database.Mutex());
    const int64_t site = m_database.SiteId(domain, user);
    if (site == 0)
        return false;
    // The history's rows wait for the next commit, as the outcomes do.
    m_database.Defer([&database = m_database, runId, site, nowMs] {
        Statement& insert
            = database.Cached("INSERT OR IGNORE INTO site_runs(run_id, site_id, started_at) VALUES(?, ?, ?)");
        insert.Bind(1, runId).Bind(2, site).Bind(3, nowMs);
        if (!insert.Run())
            return false;
        // Upsert: the first start of a site on a day inserts runs = 1, later ones add 1, so three
        // starts on one day leave runs = 3.
        Statement& day = database.Cached("INSERT INTO site_days(site_id, day, runs) VALUES(?, ?, 1) "
                                         "ON CONFLICT(site_id, day) DO UPDATE SET runs = runs + 1");
        day.Bind(1, site).Bind(2, static_cast<int64_t>(LocalDay(nowMs)));
        return day.Run();
    });
    return true;
}

bool History::SiteLogin(
    int64_t runId, std::string_view domain, std::string_view user, Login result, std::string_view reason, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    const int64_t site = m_database.SiteId(domain, user);
    if (site == 0)
        return false;
    // reason is copied into a string because the caller's view may be gone when the work runs.
    m_database.Defer([&database = m_database, runId, site, result, reason = std::string(reason), nowMs] {
        Statement& update
            = database.Cached("UPDATE site_runs SET login = ?, login_reason = ? WHERE run_id = ? AND site_id = ?");
        update.Bind(1, static_cast<int64_t>(result));
        // An empty reason is stored as NULL, not as empty text.
        if (reason.empty())
            update.BindNull(2);
        else
            update.Bind(2, reason);
        update.Bind(3, runId).Bind(4, site);
        if (!update.Run())
            return false;
        // Only failed logins are tallied; other results only update the row.
        if (result != Login::kFailed)
            return true;
        // Computed once so both tallies below use the same day key.
        const int64_t day = LocalDay(nowMs);
        Statement& tally
            = database.Cached("INSERT INTO site_days(site_id, day, login_failures) VALUES(?, ?, 1) "
                              "ON CONFLICT(site_id, day) DO UPDATE SET login_failures = login_failures + 1");
        tally.Bind(1, site).Bind(2, day);
        if (!tally.Run())
            return false;
        Statement& byReason = database.Cached("INSERT INTO reason_days(day, reason, failures) VALUES(?, ?, 1) "
                                              "ON CONFLICT(day, reason) DO UPDATE SET failures = failures + 1");
        // "登录失败"
        byReason.Bind(1, day).Bind(2, std::string_view("\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC"));
        return byReason.Run();
    });
    return true;
}

bool History::SiteEnded(int64_t runId, std::string_view domain, std::string_view user, int64_t published,
    int64_t failed, int64_t answerMs, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    const int64_t site = m_database.SiteId(domain, user);
    if (site == 0)
        return false;
    m_database.Defer([&database = m_database, runId, site, published, failed, answerMs, nowMs] {
        Statement& update = database.Cached("UPDATE site_runs SET ended_at = ?, published = ?, failed = ?, "
                                            "answer_ms = ? WHERE run_id = ? AND site_id = ?");
        update.Bind(1, nowMs).Bind(2, published).Bind(3, failed);
        // A negative answerMs is stored as NULL rather than as a number.
        if (answerMs < 0)
            update.BindNull(4);
        else
            update.Bind(4, answerMs);
        update.Bind(5, runId).Bind(6, site);
        return update.Run();
    });
    return true;
}

bool History::SiteAddressFile(int64_t runId, std::string_view domain, std::string_view user, std::string_view path)
{
    const std::lock_guard lock(m_database.Mutex());
    const int64_t site = m_database.SiteId(domain, user);
    if (site == 0)
        return false;
    m_database.Defer([&database = m_database, runId, site, path = std::string(path)] {
        Statement& update = database.Cached("UPDATE site_runs SET address_file = ? WHERE run_id = ? AND site_id = ?");
        update.Bind(1, path).Bind(2, runId).Bind(3, site);
        return update.Run();
    });
    return true;
}

int History::RetentionDays()
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& select = m_database.Cached("SELECT value FROM meta WHERE key = 'retention_days'");
    // No row, or a stored value below 1, yields the default.
    const int days = select.Step() ? static_cast<int>(select.Int(0)) : 0;
    select.Reset();
    return days >= 1 ? days : kDefaultRetentionDays;
}

bool History::SetRetentionDays(int days)
{
    const std::lock_guard lock(m_database.Mutex());
    // OR REPLACE overwrites any earlier value; no range check here, since RetentionDays treats
    // values below 1 as unset.
    Statement& update = m_database.Cached("INSERT OR REPLACE INTO meta(key, value) VALUES('retention_days', ?)");
    update.Bind(1, static_cast<int64_t>(days));
    return update.Run();
}

int64_t History::ApplyRetention(int64_t nowMs)
{
    // With 30 days, cutoff = nowMs − 2,592,000,000. RetentionDays takes the mutex itself, so it is
    // called before the lock below.
    const int64_t cutoff = nowMs - int64_t{RetentionDays()} * 86'400'000;
    const std::lock_guard lock(m_database.Mutex());
    SqliteDb& db = m_database.Db();
    // If Flush or BEGIN fails, -1 is returned and nothing is deleted.
    if (!m_database.Flush() || !db.Exec("BEGIN"))
        return -1;
    // Rows come in time order, so the old ones are those below the first young id: found by walking the ids from
    // the start, which reads only what is deleted (and the few old unsettled rows), not the whole table.
    Statement& attempts = m_database.Cached(
        "DELETE FROM attempts WHERE id < coalesce((SELECT id FROM attempts WHERE started_at >= ? ORDER BY id LIMIT 1), "
        "(SELECT max(id) + 1 FROM attempts)) AND outcome IS NOT NULL AND outcome != 4");
    // If no row started at or after cutoff, max(id) + 1 makes every row a candidate; in an empty
    // table both are NULL and nothing matches. Rows with a NULL outcome are kept.
    attempts.Bind(1, cutoff);
    bool ok = attempts.Run();
    // Changes counts rows of the last statement only, so the result counts attempts, not
    // site_runs.
    const int64_t deleted = ok ? db.Changes() : 0;
    if (ok) {
        Statement& siteRuns
            = m_database.Cached("DELETE FROM site_runs WHERE run_id IN (SELECT id FROM runs WHERE started_at < ?)");
        siteRuns.Bind(1, cutoff);
        ok = siteRuns.Run();
    }
    // A failed delete or COMMIT rolls both deletes back and returns -1.
    if (!ok || !db.Exec("COMMIT")) {
        db.Exec("ROLLBACK");
        return -1;
    }
    return deleted;
}

} // namespace kc::records
