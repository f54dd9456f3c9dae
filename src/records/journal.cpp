// The journal's rows.
#include "records/journal.h"

#include "records/days.h"
#include "records/run_database.h"

#include <map>
#include <mutex>
#include <unistd.h>

namespace kc::records {
namespace {

constexpr int64_t kDeleteAfterFlag = 1;
constexpr int64_t kDeleteCustomTitleFlag = 2;
constexpr int64_t kTitleFileFlag = 4; // the custom title came from a list file (titleFile), not the site's own list

} // namespace

int64_t Journal::StartRun(StartedBy startedBy, int64_t nowMs, int mode, std::string_view options)
{
    const std::lock_guard lock(m_database.Mutex());
    // Its files count as unsettled until its end says otherwise; its attempts get ids above those handed out.
    Statement& insert = m_database.Cached("INSERT INTO runs(started_at, started_by, pid, mode, options, files_settled, "
                                          "first_attempt) VALUES(?, ?, ?, ?, ?, 0, ?)");
    insert.Bind(1, nowMs).Bind(2, static_cast<int64_t>(startedBy)).Bind(3, static_cast<int64_t>(::getpid()));
    insert.Bind(4, static_cast<int64_t>(mode)).Bind(5, options).Bind(6, m_database.LastAttemptId() + 1);
    return m_database.Transaction([&insert] { return insert.Run(); }) ? m_database.Db().LastInsertId() : 0;
}

bool Journal::EndRun(int64_t runId, RunEnd end, int64_t published, int64_t failed, int64_t nowMs, bool filesDurable)
{
    // Everything the run deferred reaches the file with it, before the run counts as ended.
    return m_database.CommitInGroup([&database = m_database, runId, end, published, failed, nowMs, filesDurable] {
        Statement& update = database.Cached("UPDATE runs SET ended_at = ?, end_state = ?, published = ?, failed = ?, "
                                            "files_settled = ? WHERE id = ?");
        update.Bind(1, nowMs).Bind(2, static_cast<int64_t>(end)).Bind(3, published).Bind(4, failed);
        update.Bind(5, int64_t{filesDurable ? 1 : 0}).Bind(6, runId);
        return update.Run();
    });
}

bool Journal::SetRunReport(int64_t runId, std::string_view path)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& update = m_database.Cached("UPDATE runs SET report = ? WHERE id = ?");
    update.Bind(1, path).Bind(2, runId);
    return update.Run();
}

int64_t Journal::BeginAttempt(int64_t runId, const AttemptStart& attempt, int64_t nowMs)
{
    const int64_t id = m_database.NextAttemptId();
    // On the disk before the article goes out: one row of the small table of attempts on their way, in the group
    // commit of the moment, and with it the outcomes and history rows that waited, so a run killed or cut off at
    // any instant loses at most the articles in flight.
    const bool ok = m_database.CommitInGroup([&database = m_database, &attempt, id, runId, nowMs] {
        const int64_t site = database.SiteId(attempt.domain, attempt.user);
        if (site == 0)
            return false;
        Statement& insert = database.Cached(
            "INSERT INTO inflight(id, run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, "
            "category_id, custom_title, title_file, flags, source_identity) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?)");
        const int64_t flags = (attempt.deleteAfter ? kDeleteAfterFlag : 0)
            | (attempt.deleteCustomTitle ? kDeleteCustomTitleFlag : 0)
            | (!attempt.customTitle.empty() && !attempt.titleFile.empty() ? kTitleFileFlag : 0);
        insert.Bind(1, id).Bind(2, runId).Bind(3, site).Bind(4, nowMs).Bind(5, nowMs).Bind(6, attempt.timeoutMs);
        insert.Bind(7, attempt.title).Bind(8, attempt.sourcePath).Bind(9, attempt.categoryId);
        if (attempt.customTitle.empty())
            insert.BindNull(10).BindNull(11);
        else
            insert.Bind(10, attempt.customTitle).Bind(11, attempt.titleFile);
        insert.Bind(12, flags);
        if (attempt.sourceIdentity.empty())
            insert.BindNull(13);
        else
            insert.Bind(13, attempt.sourceIdentity);
        return insert.Run();
    });
    return ok ? id : 0;
}

bool Journal::MarkSent(int64_t attemptId, int64_t nowMs)
{
    return m_database.CommitInGroup([&database = m_database, attemptId, nowMs] {
        Statement& update = database.Cached("UPDATE inflight SET sent_at = ? WHERE id = ?");
        update.Bind(1, nowMs).Bind(2, attemptId);
        return update.Run();
    });
}

bool Journal::Finish(int64_t attemptId, const AttemptEnd& end, int64_t nowMs)
{
    // Deferred into the next commit: an outcome lost with the process leaves its attempt open, and the next
    // run settles it by asking the shop, as it would any other. It waits for no commit on its way.
    // The write holds the database, not the journal, which may be gone by the time it is done.
    m_database.Defer(
        [&database = m_database, attemptId, end, nowMs] { return WriteFinish(database, attemptId, end, nowMs); });
    return true;
}

bool Journal::WriteFinish(RunDatabase& database, int64_t attemptId, const AttemptEnd& end, int64_t nowMs)
{
    const auto optional = [](Statement& statement, int index, std::string_view bytes) {
        if (bytes.empty())
            statement.BindNull(index);
        else
            statement.Bind(index, bytes);
    };
    const bool published = end.outcome == Outcome::kPublished || end.outcome == Outcome::kRecovered;
    const bool failed
        = end.outcome == Outcome::kRefused || end.outcome == Outcome::kFailed || end.outcome == Outcome::kUnsettled;
    // The counts of the attempt's run and of its site in that run grow with each outcome while the run has not
    // ended, so that a run that was killed shows what it did (an ending run writes its own totals). An attempt its
    // run left unsettled, and so counted failed, moves to published when a later run finds it.
    {
        Statement& counts
            = database.Cached("UPDATE runs SET published = published + ?2, failed = max(0, failed + ?3 - (?2 AND "
                              "(SELECT outcome = 4 FROM inflight WHERE id = ?1) IS 1)) WHERE ended_at IS NULL AND id = "
                              "(SELECT run_id FROM inflight WHERE id = ?1)");
        counts.Bind(1, attemptId).Bind(2, int64_t{published ? 1 : 0}).Bind(3, int64_t{failed ? 1 : 0});
        if (!counts.Run())
            return false;
        Statement& siteCounts = database.Cached(
            "UPDATE site_runs SET published = published + ?2, failed = max(0, failed + ?3 - (?2 AND "
            "(SELECT outcome = 4 FROM inflight WHERE id = ?1) IS 1)) WHERE ended_at IS NULL AND (run_id, site_id) = "
            "(SELECT run_id, site_id FROM inflight WHERE id = ?1)");
        siteCounts.Bind(1, attemptId).Bind(2, int64_t{published ? 1 : 0}).Bind(3, int64_t{failed ? 1 : 0});
        if (!siteCounts.Run())
            return false;
    }
    // An unsettled attempt stays on its way: the next run asks the shop again. Any other outcome moves the row
    // into the history's table.
    if (end.outcome == Outcome::kUnsettled) {
        Statement& keep = database.Cached("UPDATE inflight SET outcome = 4 WHERE id = ?");
        keep.Bind(1, attemptId);
        if (!keep.Run())
            return false;
    } else {
        Statement& move = database.Cached(
            "INSERT OR REPLACE INTO attempts(id, run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, "
            "category_id, custom_title, title_file, flags, source_identity, outcome, finished_at, address, reason, "
            "record) SELECT id, run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, category_id, "
            "custom_title, title_file, flags, source_identity, ?, ?, ?, ?, ? FROM inflight WHERE id = ?");
        move.Bind(1, static_cast<int64_t>(end.outcome)).Bind(2, nowMs);
        optional(move, 3, end.address);
        optional(move, 4, end.reason);
        optional(move, 5, end.recordPath);
        move.Bind(6, attemptId);
        if (!move.Run())
            return false;
        Statement& gone = database.Cached("DELETE FROM inflight WHERE id = ?");
        gone.Bind(1, attemptId);
        if (!gone.Run())
            return false;
    }
    bool ok = true;

    // The day's totals of the site: kept for good, whatever the retention does to the rows of single attempts.
    const int64_t day = LocalDay(nowMs);
    if (ok && (published || failed)) {
        Statement& tally = database.Cached(
            "INSERT INTO site_days(site_id, day, published, failed) SELECT site_id, ?2, ?3, ?4 FROM "
            "(SELECT site_id FROM attempts WHERE id = ?1 UNION ALL SELECT site_id FROM inflight WHERE id = ?1 LIMIT 1) "
            "WHERE true ON CONFLICT(site_id, day) DO UPDATE SET published = published + excluded.published, "
            "failed = failed + excluded.failed");
        tally.Bind(1, attemptId).Bind(2, day).Bind(3, published ? 1 : 0).Bind(4, failed ? 1 : 0);
        ok = tally.Run();
    }
    if (ok && failed) {
        Statement& reason = database.Cached("INSERT INTO reason_days(day, reason, failures) VALUES(?, ?, 1) "
                                            "ON CONFLICT(day, reason) DO UPDATE SET failures = failures + 1");
        reason.Bind(1, day).Bind(2, end.reasonGroup.empty() ? end.reason : end.reasonGroup);
        ok = reason.Run();
    }
    return ok;
}

bool Journal::Flush()
{
    return m_database.CommitInGroup();
}

std::vector<RunFiles> Journal::RunFilesToSettle(int64_t excludedRunId)
{
    const std::lock_guard lock(m_database.Mutex());
    m_database.Flush();
    std::vector<std::pair<RunFiles, int64_t>> runs; // and the lowest id of its attempts
    std::vector<bool> dryRuns;
    {
        Statement& select = m_database.Cached("SELECT id, started_by, coalesce(first_attempt, 0) FROM runs "
                                              "WHERE files_settled = 0 AND id != ? ORDER BY id");
        select.Bind(1, excludedRunId);
        while (select.Step()) {
            RunFiles run;
            run.runId = select.Int(0);
            dryRuns.push_back(select.Int(1) == static_cast<int64_t>(StartedBy::kDryRun));
            runs.emplace_back(std::move(run), select.Int(2));
        }
        select.Reset();
    }
    std::vector<RunFiles> result;
    for (size_t i = 0; i < runs.size(); ++i) {
        RunFiles& run = runs[i].first;
        if (dryRuns[i]) {
            result.push_back(std::move(run));
            continue;
        }
        std::map<int64_t, size_t> fileOfSite; // site id -> its address file in run.addressFiles
        Statement& files = m_database.Cached(
            "SELECT site_id, address_file FROM site_runs WHERE run_id = ? AND address_file IS NOT NULL");
        files.Bind(1, run.runId);
        while (files.Step()) {
            fileOfSite[files.Int(0)] = run.addressFiles.size();
            run.addressFiles.push_back({files.Bytes(1), {}});
        }
        files.Reset();
        // From the run's first id on: the attempts of older runs are not read.
        Statement& published = m_database.Cached("SELECT site_id, address, source_path, source_identity, flags FROM "
                                                 "attempts WHERE id >= ? AND run_id = ? AND outcome = 1 ORDER BY id");
        published.Bind(1, runs[i].second).Bind(2, run.runId);
        while (published.Step()) {
            const auto file = fileOfSite.find(published.Int(0));
            if (file != fileOfSite.end() && !published.IsNull(1))
                run.addressFiles[file->second].addresses.push_back(published.Bytes(1));
            if ((published.Int(4) & kDeleteAfterFlag) != 0 && !published.IsNull(3))
                run.deleted.push_back({published.Bytes(2), published.Bytes(3)});
        }
        published.Reset();
        result.push_back(std::move(run));
    }
    return result;
}

bool Journal::MarkFilesSettled(int64_t runId)
{
    return m_database.CommitInGroup([&database = m_database, runId] {
        Statement& update = database.Cached("UPDATE runs SET files_settled = 1 WHERE id = ?");
        update.Bind(1, runId);
        return update.Run();
    });
}

std::vector<OpenAttempt> Journal::OpenAttempts(int64_t excludedRunId)
{
    const std::lock_guard lock(m_database.Mutex());
    // Outcomes still deferred would leave finished attempts looking open.
    m_database.Flush();
    Statement& select = m_database.Cached(
        "SELECT a.id, a.run_id, s.domain, s.user, a.title, a.source_path, a.category_id, a.custom_title, "
        "a.title_file, a.flags, a.timeout_ms, a.sent_at, a.outcome, a.source_identity FROM inflight a "
        "JOIN sites s ON s.id = a.site_id "
        "WHERE a.run_id != ? ORDER BY a.id");
    select.Bind(1, excludedRunId);
    std::vector<OpenAttempt> open;
    while (select.Step()) {
        OpenAttempt row;
        row.id = select.Int(0);
        row.runId = select.Int(1);
        row.article.domain = select.Bytes(2);
        row.article.user = select.Bytes(3);
        row.article.title = select.Bytes(4);
        row.article.sourcePath = select.Bytes(5);
        row.article.categoryId = select.Int(6);
        row.article.customTitle = select.Bytes(7);
        const int64_t flags = select.Int(9);
        if (flags & kTitleFileFlag)
            row.article.titleFile = select.Bytes(8);
        row.article.deleteAfter = (flags & kDeleteAfterFlag) != 0;
        row.article.deleteCustomTitle = (flags & kDeleteCustomTitleFlag) != 0;
        row.article.timeoutMs = select.Int(10);
        row.sentAtMs = select.Int(11);
        row.unsettled = !select.IsNull(12);
        row.article.sourceIdentity = select.Bytes(13);
        open.push_back(std::move(row));
    }
    select.Reset();
    return open;
}

std::string Journal::LastError()
{
    const std::lock_guard lock(m_database.Mutex());
    return m_database.Db().LastError();
}

} // namespace kc::records
