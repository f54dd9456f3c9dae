// The journal's rows.
#include "records/journal.h"

#include "records/run_database.h"

#include <chrono>
#include <mutex>
#include <unistd.h>

namespace kc::records {
namespace {

constexpr int64_t kDeleteAfterFlag = 1;
constexpr int64_t kDeleteCustomTitleFlag = 2;
constexpr int64_t kTitleFileFlag = 4; // the custom title came from a list file (titleFile), not the site's own list

} // namespace

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t Journal::StartRun(StartedBy startedBy, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& insert = m_database.Cached("INSERT INTO runs(started_at, started_by, pid) VALUES(?, ?, ?)");
    insert.Bind(1, nowMs).Bind(2, static_cast<int64_t>(startedBy)).Bind(3, static_cast<int64_t>(::getpid()));
    return insert.Run() ? m_database.Db().LastInsertId() : 0;
}

bool Journal::EndRun(int64_t runId, RunEnd end, int64_t published, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& update = m_database.Cached("UPDATE runs SET ended_at = ?, end_state = ?, published = ? WHERE id = ?");
    update.Bind(1, nowMs).Bind(2, static_cast<int64_t>(end)).Bind(3, published).Bind(4, runId);
    return update.Run();
}

int64_t Journal::SiteId(std::string_view domain, std::string_view user)
{
    const auto key = std::make_pair(std::string(domain), std::string(user));
    if (const auto found = m_siteIds.find(key); found != m_siteIds.end())
        return found->second;
    Statement& insert = m_database.Cached("INSERT OR IGNORE INTO sites(domain, user) VALUES(?, ?)");
    insert.Bind(1, domain).Bind(2, user);
    if (!insert.Run())
        return 0;
    Statement& select = m_database.Cached("SELECT id FROM sites WHERE domain = ? AND user = ?");
    select.Bind(1, domain).Bind(2, user);
    const int64_t id = select.Step() ? select.Int(0) : 0;
    select.Reset();
    if (id == 0)
        return 0;
    m_siteIds.emplace(key, id);
    return id;
}

int64_t Journal::BeginAttempt(int64_t runId, const AttemptStart& attempt, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    const int64_t site = SiteId(attempt.domain, attempt.user);
    if (site == 0)
        return 0;
    Statement& insert = m_database.Cached(
        "INSERT INTO attempts(run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, category_id, "
        "custom_title, title_file, flags) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const int64_t flags = (attempt.deleteAfter ? kDeleteAfterFlag : 0)
        | (attempt.deleteCustomTitle ? kDeleteCustomTitleFlag : 0)
        | (!attempt.customTitle.empty() && !attempt.titleFile.empty() ? kTitleFileFlag : 0);
    insert.Bind(1, runId).Bind(2, site).Bind(3, nowMs).Bind(4, nowMs).Bind(5, attempt.timeoutMs);
    insert.Bind(6, attempt.title).Bind(7, attempt.sourcePath).Bind(8, attempt.categoryId);
    if (attempt.customTitle.empty())
        insert.BindNull(9).BindNull(10);
    else
        insert.Bind(9, attempt.customTitle).Bind(10, attempt.titleFile);
    insert.Bind(11, flags);
    return insert.Run() ? m_database.Db().LastInsertId() : 0;
}

bool Journal::MarkSent(int64_t attemptId, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& update = m_database.Cached("UPDATE attempts SET sent_at = ? WHERE id = ?");
    update.Bind(1, nowMs).Bind(2, attemptId);
    return update.Run();
}

bool Journal::Finish(
    int64_t attemptId, Outcome outcome, std::string_view address, std::string_view reason, int64_t nowMs)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& update
        = m_database.Cached("UPDATE attempts SET outcome = ?, finished_at = ?, address = ?, reason = ? WHERE id = ?");
    update.Bind(1, static_cast<int64_t>(outcome)).Bind(2, nowMs);
    if (address.empty())
        update.BindNull(3);
    else
        update.Bind(3, address);
    if (reason.empty())
        update.BindNull(4);
    else
        update.Bind(4, reason);
    update.Bind(5, attemptId);
    return update.Run();
}

std::vector<OpenAttempt> Journal::OpenAttempts(int64_t excludedRunId)
{
    const std::lock_guard lock(m_database.Mutex());
    Statement& select = m_database.Cached(
        "SELECT a.id, a.run_id, s.domain, s.user, a.title, a.source_path, a.category_id, a.custom_title, "
        "a.title_file, a.flags, a.timeout_ms, a.sent_at, a.outcome FROM attempts a JOIN sites s ON s.id = a.site_id "
        "WHERE (a.outcome IS NULL OR a.outcome = 4) AND a.run_id != ? ORDER BY a.id");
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
