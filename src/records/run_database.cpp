// Opening, creating and bringing forward the run database.
#include "records/run_database.h"

#include "platform/file_writes.h"
#include "platform/private_files.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <system_error>
#include <unistd.h>

namespace kc::records {
namespace {

// Layout 1: the runs, the sites and the journal of attempts. An attempt is written before its submission
// (outcome NULL) and completed after it; the partial index keeps the look for unsettled attempts at the start
// of every run small however long the history grows.
constexpr const char* kLayout1 = R"sql(
CREATE TABLE runs(
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    started_by INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    end_state INTEGER,
    published INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE sites(
    id INTEGER PRIMARY KEY,
    domain BLOB NOT NULL,
    user BLOB NOT NULL,
    UNIQUE(domain, user)
);
CREATE TABLE attempts(
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL REFERENCES runs(id),
    site_id INTEGER NOT NULL REFERENCES sites(id),
    started_at INTEGER NOT NULL,
    sent_at INTEGER NOT NULL,
    timeout_ms INTEGER NOT NULL,
    title BLOB NOT NULL,
    source_path BLOB NOT NULL,
    category_id INTEGER NOT NULL,
    custom_title BLOB,
    title_file BLOB,
    flags INTEGER NOT NULL,
    outcome INTEGER,
    finished_at INTEGER,
    address BLOB,
    reason BLOB
);
CREATE INDEX attempts_unsettled ON attempts(site_id, id) WHERE outcome IS NULL OR outcome = 4;
)sql";

// Layout 2: the history. Per site and run its login and counts; per site and day the totals that are kept
// for good (the rows of single attempts go after the retention period); per day the failures by reason; the
// attempts of a site by time, and a row of settings (retention).
constexpr const char* kLayout2 = R"sql(
CREATE TABLE meta(
    key TEXT PRIMARY KEY,
    value
) WITHOUT ROWID;
ALTER TABLE runs ADD COLUMN mode INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN options BLOB;
ALTER TABLE runs ADD COLUMN failed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE runs ADD COLUMN report BLOB;
ALTER TABLE attempts ADD COLUMN record BLOB;
CREATE INDEX attempts_by_site ON attempts(site_id, started_at);
CREATE TABLE site_runs(
    run_id INTEGER NOT NULL,
    site_id INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    login INTEGER NOT NULL DEFAULT 0,
    login_reason BLOB,
    published INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    answer_ms INTEGER,
    PRIMARY KEY(run_id, site_id)
) WITHOUT ROWID;
CREATE INDEX site_runs_by_site ON site_runs(site_id, run_id);
CREATE TABLE site_days(
    site_id INTEGER NOT NULL,
    day INTEGER NOT NULL,
    published INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    login_failures INTEGER NOT NULL DEFAULT 0,
    runs INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(site_id, day)
) WITHOUT ROWID;
CREATE TABLE reason_days(
    day INTEGER NOT NULL,
    reason BLOB NOT NULL,
    failures INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(day, reason)
) WITHOUT ROWID;
)sql";

// Layout 3: what the search engines were told. Per published attempt and engine its push's result (so that an
// address is pushed once, and one that failed is pushed again later), and each rebuild of a shop's sitemap.
constexpr const char* kLayout3 = R"sql(
CREATE TABLE pushes(
    attempt_id INTEGER NOT NULL,
    engine INTEGER NOT NULL,
    state INTEGER NOT NULL,
    reason BLOB,
    at INTEGER NOT NULL,
    PRIMARY KEY(attempt_id, engine)
) WITHOUT ROWID;
CREATE TABLE sitemaps(
    site_id INTEGER NOT NULL,
    at INTEGER NOT NULL,
    rebuilt INTEGER NOT NULL,
    address BLOB,
    reason BLOB,
    PRIMARY KEY(site_id, at)
) WITHOUT ROWID;
)sql";

// Log pages after which the checkpointer copies the log into the file (about 4 MB): the log then starts again from
// its beginning, so it stays within this much and every commit writes over blocks the file already has.
constexpr int kCheckpointPages = 1000;

// Layout 4: the attempts on their way live in a small table of their own, so that the commit before every
// submission writes one page of it (and nothing of the big table and its indexes); a finished attempt moves to
// "attempts" with the next batch of deferred writes. The open attempts of a killed run are that table's rows.
constexpr const char* kLayout4 = R"sql(
CREATE TABLE inflight(
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL,
    site_id INTEGER NOT NULL,
    started_at INTEGER NOT NULL,
    sent_at INTEGER NOT NULL,
    timeout_ms INTEGER NOT NULL,
    title BLOB NOT NULL,
    source_path BLOB NOT NULL,
    category_id INTEGER NOT NULL,
    custom_title BLOB,
    title_file BLOB,
    flags INTEGER NOT NULL,
    outcome INTEGER
);
INSERT INTO inflight SELECT id, run_id, site_id, started_at, sent_at, timeout_ms, title, source_path, category_id,
    custom_title, title_file, flags, outcome FROM attempts WHERE outcome IS NULL OR outcome = 4;
DELETE FROM attempts WHERE outcome IS NULL OR outcome = 4;
DROP INDEX attempts_unsettled;
)sql";

// Layout 5: what a run leaves on the disk besides the database, so that the next run can finish it after a power
// cut. Deletions after publishing and address lines are not synced one by one (that would cost a sync of the disk
// per article); a run syncs them at its end and then marks its files settled. A run that never got there has its
// published files deleted again (when still there and unchanged: the file's identity, kept with the attempt) and
// its address files completed (the path of each, kept with its site's row) by the next run. first_attempt: the
// lowest id the run's attempts can have, so that they are found without reading older ones.
constexpr const char* kLayout5 = R"sql(
ALTER TABLE runs ADD COLUMN files_settled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE runs ADD COLUMN first_attempt INTEGER;
ALTER TABLE site_runs ADD COLUMN address_file BLOB;
ALTER TABLE inflight ADD COLUMN source_identity BLOB;
ALTER TABLE attempts ADD COLUMN source_identity BLOB;
)sql";

bool IsDamage(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT;
}

std::string Quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

std::string StampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

} // namespace

std::filesystem::path RunDatabasePath(const std::filesystem::path& folder)
{
    return folder / "\xE8\xBF\x90\xE8\xA1\x8C\xE8\xAE\xB0\xE5\xBD\x95.db"; // 运行记录.db
}

bool RunDatabase::Fail(OpenProblem problem, const std::string& message)
{
    m_problem = problem;
    m_message = message;
    Close();
    return false;
}

bool RunDatabase::Open(const std::filesystem::path& path, int busyWaitMs, Durability durability)
{
    Close();
    m_path = path;
    m_problem = OpenProblem::kNone;
    m_message.clear();
    m_durability = durability;
    // Created by us with owner-only access: it names every shop and user. SQLite's own log files take the
    // database file's mode.
    std::error_code missing;
    const bool existed = std::filesystem::exists(path, missing);
    std::string error;
    if (!platform::CreatePrivateFile(path, &error))
        return Fail(OpenProblem::kCannotOpen, "the run database: " + error);
    // A new file's name reaches the disk before anything is committed in it: SQLite syncs the folder of the log
    // files it makes, not of the database file, and a power cut would otherwise take the whole journal with it.
    if (!existed)
        platform::SyncFolder(path.parent_path());
    if (!m_db.Open(path, false))
        return Fail(OpenProblem::kCannotOpen, "cannot open the run database " + Quoted(path) + ": " + m_db.LastError());
    sqlite3_busy_timeout(m_db.Handle(), busyWaitMs);
    return CreateOrMigrate();
}

bool RunDatabase::CreateOrMigrate()
{
    // SQLite's code and words are taken before a rollback replaces them.
    const auto failure = [this](const std::string& doing, bool rollBack = false) {
        const int code = m_db.LastErrorCode();
        const std::string words = m_db.LastError();
        if (rollBack)
            m_db.Exec("ROLLBACK");
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return Fail(OpenProblem::kLocked,
                "the run database " + Quoted(m_path) + " is locked by another program (" + words + ")");
        if (code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN || code == SQLITE_IOERR)
            return Fail(
                OpenProblem::kNotWritable, "cannot write the run database " + Quoted(m_path) + " (" + words + ")");
        const std::string what = IsDamage(code) ? " is damaged (" : " cannot be " + doing + " (";
        return Fail(OpenProblem::kDamaged,
            "the run database " + Quoted(m_path) + what + words
                + "); 'kestrune-courier run --reset-journal' keeps it aside and starts a new one");
    };

    Statement mode = m_db.Prepare("PRAGMA journal_mode=WAL");
    if (!mode.Valid() || !mode.Step())
        return failure("read");
    if (mode.Bytes(0) != "wal")
        return Fail(OpenProblem::kNotWritable,
            "cannot write the run database " + Quoted(m_path) + " (its write-ahead log cannot be made)");
    mode = Statement();
    // NORMAL: a commit hands the log to the system; the group commit syncs it itself, outside the database's lock
    // (MakeDurable), so that commits are written while a sync is on its way and share the next. Checkpoints sync
    // the log and the file either way.
    if (!m_db.Exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON; PRAGMA journal_size_limit=67108864"))
        return failure("set up");
    // The log file stays between runs: a run then writes over blocks the file has, instead of growing a new file
    // page by page. A commit that grows the file costs its sync a commit of the file system's own journal, several
    // times what a sync of blocks written over costs (journal_size_limit keeps it at 64 MB; Close keeps its size).
    int persist = 1;
    sqlite3_file_control(m_db.Handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);

    // The test write: a database that opens but cannot take a row must stop the run before it publishes.
    if (!m_db.Exec("BEGIN IMMEDIATE"))
        return failure("written");
    Statement version = m_db.Prepare("PRAGMA user_version");
    if (!version.Valid() || !version.Step())
        return failure("read", true);
    const int64_t layout = version.Int(0);
    version = Statement();
    if (layout > kRunDatabaseLayout) {
        m_db.Exec("ROLLBACK");
        return Fail(OpenProblem::kNewerLayout,
            "the run database " + Quoted(m_path) + " was written by a newer version of the program (layout "
                + std::to_string(layout) + ", this version knows up to " + std::to_string(kRunDatabaseLayout) + ")");
    }
    // Each layout is reached from the one before, so a database of any earlier version comes forward.
    bool ok = true;
    if (layout < 1)
        ok = m_db.Exec(kLayout1);
    if (ok && layout < 2)
        ok = m_db.Exec(kLayout2);
    if (ok && layout < 3)
        ok = m_db.Exec(kLayout3);
    if (ok && layout < 4)
        ok = m_db.Exec(kLayout4);
    if (ok && layout < 5)
        ok = m_db.Exec(kLayout5);
    if (ok && layout < kRunDatabaseLayout)
        ok = m_db.Exec("PRAGMA user_version=" + std::to_string(kRunDatabaseLayout));
    // A row is written at every open: a database that cannot take one is refused here, not at the first article.
    if (ok)
        ok = m_db.Exec("INSERT OR REPLACE INTO meta(key, value) VALUES('opened', strftime('%s','now'))");
    if (!ok || !m_db.Exec("COMMIT"))
        return failure("written", true);
    // Attempt ids come from here: the two tables share them, and only the run holding the run lock adds any.
    Statement last = m_db.Prepare("SELECT max(coalesce((SELECT max(id) FROM attempts), 0), "
                                  "coalesce((SELECT max(id) FROM inflight), 0))");
    m_lastAttemptId.store(last.Step() ? last.Int(0) : 0);
    last = Statement();
    if (m_durability == Durability::kPowerCut) {
        // The log exists now (the test write went into it), and stays: a descriptor of its own syncs it, and its
        // name is made durable here, as SQLite does only at its first sync of it.
        std::filesystem::path log = m_path;
        log += "-wal";
        m_logFd = platform::OpenFile(log, O_RDONLY, 0);
        if (m_logFd < 0 || !platform::SyncFolder(m_path.parent_path())) {
            // Without one SQLite syncs every commit under the lock itself.
            platform::CloseFile(m_logFd);
            m_logFd = -1;
            if (!m_db.Exec("PRAGMA synchronous=FULL"))
                return failure("set up");
        }
    }
    StartCheckpointer();
    return true;
}

RunDatabase::~RunDatabase()
{
    Close();
}

int RunDatabase::OnWalCommit(void* self, sqlite3*, const char*, int pages)
{
    // Called inside a commit, the lock held: counts it and wakes the checkpointer.
    auto* database = static_cast<RunDatabase*>(self);
    database->m_commits.fetch_add(1, std::memory_order_relaxed);
    if (pages >= kCheckpointPages) {
        {
            const std::lock_guard lock(database->m_checkpointMutex);
            database->m_checkpointWanted = true;
        }
        database->m_checkpointWake.notify_one();
    }
    return SQLITE_OK;
}

void RunDatabase::StartCheckpointer()
{
    // The hook replaces SQLite's own checkpoints, which would flush to the disk inside a writer's commit.
    sqlite3_wal_hook(m_db.Handle(), &RunDatabase::OnWalCommit, this);
    m_checkpointStop = false;
    m_checkpointWanted = false;
    m_checkpointer = std::thread([this, path = m_path] {
        // Signals are the program's main thread's to take (a command's stop watcher): never this thread's.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        SqliteDb own;
        std::unique_lock lock(m_checkpointMutex);
        for (;;) {
            m_checkpointWake.wait(lock, [this] { return m_checkpointWanted || m_checkpointStop; });
            if (m_checkpointStop)
                return;
            m_checkpointWanted = false;
            lock.unlock();
            // A connection that has read nothing yet does not know the file is in WAL mode: its checkpoint would do
            // nothing.
            if (own.IsOpen() || (own.Open(path, false) && own.Exec("SELECT count(*) FROM sqlite_master"))) {
                sqlite3_busy_timeout(own.Handle(), 1000);
                // The log only starts again from its beginning once everything in it is copied, which a copy that
                // commits keep adding to never reaches: most of it is copied beside the commits, the little they
                // added meanwhile with the commits held off. The sites wait for that once per kCheckpointPages
                // pages, not a grown log's dearer sync at every commit.
                sqlite3_wal_checkpoint_v2(own.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                const std::lock_guard writes(m_mutex);
                sqlite3_wal_checkpoint_v2(own.Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            }
            lock.lock();
        }
    });
}

void RunDatabase::StopCheckpointer()
{
    if (!m_checkpointer.joinable())
        return;
    {
        const std::lock_guard lock(m_checkpointMutex);
        m_checkpointStop = true;
    }
    m_checkpointWake.notify_one();
    m_checkpointer.join();
}

bool RunDatabase::Transaction(const std::function<bool()>& body)
{
    if (!Cached("BEGIN").Run())
        return false;
    const bool ok = body() && Cached("COMMIT").Run();
    if (!ok)
        Cached("ROLLBACK").Run();
    return ok;
}

void RunDatabase::Defer(std::function<bool()> write)
{
    const std::lock_guard lock(m_deferredMutex);
    m_deferred.push_back(std::move(write));
}

std::vector<std::function<bool()>> RunDatabase::TakeDeferred()
{
    std::vector<std::function<bool()>> writes;
    const std::lock_guard lock(m_deferredMutex);
    writes.swap(m_deferred);
    return writes;
}

bool RunDatabase::Flush()
{
    const std::vector<std::function<bool()>> writes = TakeDeferred();
    if (writes.empty())
        return true;
    return Transaction([&writes] {
        for (const auto& write : writes) {
            if (!write())
                return false;
        }
        return true;
    });
}

bool RunDatabase::CommitInGroup(std::function<bool()> write)
{
    GroupWrite mine;
    mine.write = std::move(write);
    std::unique_lock lock(m_groupMutex);
    m_groupQueue.push_back(&mine);
    // No commit on its way: this thread makes the next one. Otherwise it waits until its write is done, or until
    // the commit before hands the next one to it.
    if (!m_groupCommitting) {
        m_groupCommitting = true;
        mine.lead = true;
    }
    while (!mine.done && !mine.lead)
        mine.wake.wait(lock);
    if (mine.done)
        return mine.ok;
    // Every write queued until now (its own among them) goes into this commit; those that arrive meanwhile wait
    // for it and then go together into the one after.
    std::vector<GroupWrite*> group;
    group.swap(m_groupQueue);
    lock.unlock();
    bool wrote = false;
    bool ok = CommitGroup(group, wrote);
    lock.lock();
    uint64_t written = 0;
    if (ok && wrote) {
        const std::lock_guard syncs(m_syncMutex);
        written = ++m_writtenSeq;
    }
    // Each waiting thread is woken once: to make the next commit, or when its write is on the disk. The next commit
    // is written while this one waits for the log's sync, and shares it when it is written before the sync begins.
    if (m_groupQueue.empty()) {
        m_groupCommitting = false;
    } else {
        m_groupQueue.front()->lead = true;
        m_groupQueue.front()->wake.notify_one();
    }
    if (ok && wrote) {
        lock.unlock();
        ok = MakeDurable(written);
        lock.lock();
    }
    // Woken under the lock, as a finished write's thread goes (and its GroupWrite with it) only once the lock is free.
    for (GroupWrite* queued : group) {
        queued->ok = ok;
        queued->done = true;
        if (queued != &mine)
            queued->wake.notify_one();
    }
    return mine.ok;
}

bool RunDatabase::MakeDurable(uint64_t written)
{
    if (m_logFd < 0)
        return true;
    // One sync on its way at a time, and each covers every commit written before it began: the commits written
    // while one is on its way wait for it and then reach the disk together with the next.
    std::unique_lock lock(m_syncMutex);
    while (m_syncedSeq < written) {
        if (m_syncing) {
            m_syncDone.wait(lock);
            continue;
        }
        m_syncing = true;
        const uint64_t target = m_writtenSeq;
        lock.unlock();
        const auto started = std::chrono::steady_clock::now();
        const bool ok = platform::SyncFile(m_logFd);
        m_syncs.fetch_add(1, std::memory_order_relaxed);
        m_syncNanos.fetch_add(
            static_cast<uint64_t>((std::chrono::steady_clock::now() - started).count()), std::memory_order_relaxed);
        lock.lock();
        m_syncing = false;
        if (ok)
            m_syncedSeq = std::max(m_syncedSeq, target);
        m_syncDone.notify_all();
        if (!ok)
            return false;
    }
    return true;
}

bool RunDatabase::CommitGroup(const std::vector<GroupWrite*>& group, bool& wrote)
{
    const std::lock_guard lock(m_mutex);
    const std::vector<std::function<bool()>> deferred = TakeDeferred();
    bool any = !deferred.empty();
    for (const GroupWrite* queued : group)
        any = any || static_cast<bool>(queued->write);
    if (!any)
        return true;
    wrote = true;
    // What was deferred first: an outcome deferred before a site's next attempt is committed with it.
    return Transaction([&] {
        for (const auto& write : deferred) {
            if (!write())
                return false;
        }
        for (const GroupWrite* queued : group) {
            if (queued->write && !queued->write())
                return false;
        }
        return true;
    });
}

void RunDatabase::Close()
{
    StopCheckpointer();
    if (m_db.IsOpen()) {
        const std::lock_guard lock(m_mutex);
        Flush();
        // The last connection's close copies the log into the file and would cut the log to nothing under a size
        // limit: without one it keeps its blocks for the next run to write over.
        m_db.Exec("PRAGMA journal_size_limit=-1");
    }
    // Statements first: a connection with statements left is only closed once they are gone.
    m_statements.clear();
    m_siteIds.clear();
    m_db.Close();
    platform::CloseFile(m_logFd);
    m_logFd = -1;
}

int64_t RunDatabase::SiteId(std::string_view domain, std::string_view user)
{
    const auto key = std::make_pair(std::string(domain), std::string(user));
    if (const auto found = m_siteIds.find(key); found != m_siteIds.end())
        return found->second;
    Statement& insert = Cached("INSERT OR IGNORE INTO sites(domain, user) VALUES(?, ?)");
    insert.Bind(1, domain).Bind(2, user);
    if (!insert.Run())
        return 0;
    Statement& select = Cached("SELECT id FROM sites WHERE domain = ? AND user = ?");
    select.Bind(1, domain).Bind(2, user);
    const int64_t id = select.Step() ? select.Int(0) : 0;
    select.Reset();
    if (id != 0)
        m_siteIds.emplace(key, id);
    return id;
}

Statement& RunDatabase::Cached(const std::string& sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        found = m_statements.emplace(sql, m_db.Prepare(sql)).first;
    found->second.Reset();
    return found->second;
}

std::string SetDamagedRunDatabaseAside(const std::filesystem::path& path, std::string& problem)
{
    problem.clear();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        problem = "there is no run database " + Quoted(path) + " to set aside";
        return {};
    }
    const std::filesystem::path aside
        = path.parent_path() / (path.stem().string() + ".damaged-" + StampNow() + path.extension().string());
    std::filesystem::rename(path, aside, error);
    if (error) {
        problem = "cannot move the run database " + Quoted(path) + " aside: " + error.message();
        return {};
    }
    // The log files belong to the damaged file; a new database must not pick them up.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = path;
        side += suffix;
        std::filesystem::path sideAside = aside;
        sideAside += suffix;
        if (std::filesystem::exists(side, error))
            std::filesystem::rename(side, sideAside, error);
    }
    return "moved the damaged run database " + Quoted(path) + " to " + Quoted(aside) + "; a new one is started";
}

} // namespace kc::records
