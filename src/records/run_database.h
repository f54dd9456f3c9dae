// The run database: one SQLite file in the run directory holding what a run must not forget (the journal of
// submissions) and what the user looks back on (the history of runs).
#pragma once

#include "records/sqlite_db.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kc::records {

// The database's name in a folder: "运行记录.db".
std::filesystem::path RunDatabasePath(const std::filesystem::path& folder);

// Why a database could not be opened.
enum class OpenProblem {
    kNone,
    kCannotOpen, // the folder or the file cannot be opened or created
    kDamaged, // not a database, or one whose pages do not read
    kLocked, // another program holds it locked
    kNewerLayout, // written by a later version of the program
    kNotWritable, // opened, but nothing can be written
};

// The layout this program writes; a database of a later layout is refused, an earlier one brought forward.
inline constexpr int kRunDatabaseLayout = 5;

// How far a commit has got when it returns.
enum class Durability {
    kPowerCut, // on the disk (the log synced): it survives a power cut. What every run uses.
    kProcessCrash, // with the operating system: it survives the process's death, not a power cut; for measuring
                   // what the syncs cost
};

// One open database, shared by every thread of a run. The commits that must be on the disk before a request
// leaves (a new attempt, a new time for one) go through one group commit: one writer at a time, the writes of
// every site that arrive while a commit is being written made together by the next one, and one sync of the log
// on its way at a time, outside the database's lock, for every commit written before it began. So the sites
// whose attempts arrive while a sync is on its way share the next one: one sync per round, not per article. Writes that
// need not reach the file at once (an attempt's outcome, the history's rows) are deferred and ride with the next commit
// the run makes anyway, so an article costs a share of one commit, not three.
//
// Durability: write-ahead log. A group commit is on the disk when CommitInGroup returns (and with it every commit
// written before it), so neither a process killed at any instant (SIGKILL, out of memory) nor a power cut loses
// it, and the file stays consistent; other commits (a run's start, the history's own) reach the disk with the
// next group commit or checkpoint. A thread of its own copies the log into the file once it holds about 4 MB
// (the commits wait for the last part of that copy), so the log starts again from its beginning and every commit writes
// over blocks the log file already has: such a sync costs a fraction of one that grows the file.
class RunDatabase {
public:
    RunDatabase() = default;
    RunDatabase(const RunDatabase&) = delete;
    RunDatabase& operator=(const RunDatabase&) = delete;

    // Opens the database at path, creating it (mode 0600) with its tables when missing and bringing an earlier
    // layout forward. On failure: false, Problem() tells what kind and Message() says it in one line.
    // busyWaitMs: how long to wait for another connection's lock before calling the database locked.
    bool Open(const std::filesystem::path& path, int busyWaitMs = 3000, Durability durability = Durability::kPowerCut);
    void Close();
    bool IsOpen() const { return m_db.IsOpen(); }

    OpenProblem Problem() const { return m_problem; }
    const std::string& Message() const { return m_message; }
    const std::filesystem::path& Path() const { return m_path; }

    // The connection and the lock every use of it holds.
    SqliteDb& Db() { return m_db; }
    std::mutex& Mutex() { return m_mutex; }
    // The statement of that text, prepared once for the connection's life and reset for new values (the caller
    // holds the lock). Steps of a query end with Reset.
    Statement& Cached(const std::string& sql);
    // The id of a site (its address and user), its row made at first use; 0 when it cannot be written. The
    // caller holds the lock.
    int64_t SiteId(std::string_view domain, std::string_view user);

    // Runs body in one transaction. False, with nothing of it written, when a statement failed. The caller holds the
    // lock.
    bool Transaction(const std::function<bool()>& body);
    // A write that may wait (lost only with the process or the power, which a later run makes good for): it rides
    // with the next commit (CommitInGroup, Flush), in the order deferred. Any thread, with or without the lock.
    void Defer(std::function<bool()> write);
    // Writes what was deferred, in a transaction of its own. The caller holds the lock.
    bool Flush();
    // Runs write (none: only what was deferred) in the next group commit and returns once that commit is on the
    // disk. Every thread's writes that arrive while a commit is being written go into the next one together, after
    // what was deferred until then: one transaction and one sync for all. False when the commit failed (nothing of
    // it written) or its sync did. The caller must not hold the lock.
    bool CommitInGroup(std::function<bool()> write = {});
    // A new attempt's id, and the last one handed out (any thread).
    int64_t NextAttemptId() { return ++m_lastAttemptId; }
    int64_t LastAttemptId() const { return m_lastAttemptId.load(); }
    // The commits this connection made so far, the syncs of the log the group commits made, and the time they took.
    uint64_t Commits() const { return m_commits.load(); }
    uint64_t Syncs() const { return m_syncs.load(); }
    std::chrono::nanoseconds SyncTime() const { return std::chrono::nanoseconds(m_syncNanos.load()); }

    ~RunDatabase();

private:
    bool Fail(OpenProblem problem, const std::string& message);
    bool CreateOrMigrate();

    void StartCheckpointer();
    void StopCheckpointer();
    static int OnWalCommit(void* self, struct sqlite3* db, const char* name, int pages);

    // One write waiting for its group's commit (guarded by m_groupMutex).
    struct GroupWrite {
        std::function<bool()> write;
        std::condition_variable wake;
        bool done = false;
        bool ok = false;
        bool lead = false; // its thread makes the next commit
    };
    // The group's transaction; wrote false when there was nothing to write.
    bool CommitGroup(const std::vector<GroupWrite*>& group, bool& wrote);
    // Returns once the commit numbered written (of those this connection wrote, in order) is on the disk: it syncs
    // the log, or waits for a sync on its way and then syncs again if that one began before the commit was written.
    // Nothing when SQLite syncs the log itself, or a commit need not reach the disk.
    bool MakeDurable(uint64_t written);
    std::vector<std::function<bool()>> TakeDeferred();

    SqliteDb m_db;
    std::mutex m_mutex;
    std::mutex m_deferredMutex; // the deferred writes alone: a site's outcome never waits for a commit's sync
    std::vector<std::function<bool()>> m_deferred;
    // The group commit: the writes waiting for the next commit, and whether a thread is making one now.
    std::mutex m_groupMutex;
    std::vector<GroupWrite*> m_groupQueue;
    bool m_groupCommitting = false;
    std::atomic<int64_t> m_lastAttemptId{0};
    std::atomic<uint64_t> m_commits{0};
    std::atomic<uint64_t> m_syncs{0};
    std::atomic<uint64_t> m_syncNanos{0};
    int m_logFd = -1; // the log, for the group commit's syncs (-1: SQLite syncs it, or none need be)
    // The syncs of the log: commits written (numbered in order) and on the disk, and whether a sync is on its way.
    std::mutex m_syncMutex;
    std::condition_variable m_syncDone;
    uint64_t m_writtenSeq = 0;
    uint64_t m_syncedSeq = 0;
    bool m_syncing = false;
    // The checkpointer: a connection of its own on a thread of its own, woken when the log has grown.
    std::thread m_checkpointer;
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_checkpointWanted = false;
    bool m_checkpointStop = false;
    std::unordered_map<std::string, Statement> m_statements;
    std::map<std::pair<std::string, std::string>, int64_t> m_siteIds;
    std::filesystem::path m_path;
    OpenProblem m_problem = OpenProblem::kNone;
    Durability m_durability = Durability::kPowerCut;
    std::string m_message;
};

// Moves a damaged database at path (and its log files) aside under a new name beside it, so that the next Open
// starts a fresh one. Returns one line saying what moved where; empty text and problem set when nothing could be
// moved.
std::string SetDamagedRunDatabaseAside(const std::filesystem::path& path, std::string& problem);

} // namespace kc::records
