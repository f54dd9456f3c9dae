// The journal of submissions: a row written before every article goes to a shop and completed after it, so
// that a run killed at any instant leaves behind exactly which articles may be in which shop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kc::records {

class RunDatabase;

// How a run was started.
enum class StartedBy : int { kWindow = 1, kCommand = 2, kSchedule = 3, kDryRun = 4 };

// How a run ended; a run killed midway has none.
enum class RunEnd : int { kCompleted = 1, kStopped = 2 };

// What became of one attempt. No outcome (NULL) is an attempt whose process died before it knew.
enum class Outcome : int {
    kPublished = 1, // the shop took it
    kRefused = 2, // the shop answered with its reason for not taking it
    kFailed = 3, // no usable answer, and the shop's list shows no such article
    kUnsettled = 4, // whether the shop took it could not be told; the next run looks again
    kRecovered = 5, // found in the shop by a later run: published
    kReleased = 6, // not in the shop when a later run looked, after the request could no longer complete
};

// The article about to be submitted, as the journal keeps it.
struct AttemptStart {
    std::string domain; // the site's address and user name: which shop and whose session
    std::string user;
    std::string title; // the title as submitted, which a later run looks up in the shop's list
    std::string sourcePath; // the article file
    int64_t categoryId = 0;
    std::string customTitle; // the custom title taken for it (empty: none)
    std::string titleFile; // the custom title's list file; empty with a custom title: the site's own list
    bool deleteAfter = false; // the file is deleted once published
    std::string sourceIdentity; // with deleteAfter: what tells the file from a later one of the same name
    bool deleteCustomTitle = false; // the custom title leaves its list once published
    int64_t timeoutMs = 90000; // how long the submission's request may take
};

// How an attempt ended, as the journal and the history keep it.
struct AttemptEnd {
    Outcome outcome = Outcome::kFailed;
    std::string address; // the published article's address
    std::string reason; // a failure's short reason: the shop's own words, or what went wrong
    std::string reasonGroup; // the reason without what is particular to the article, for totals by reason
    std::string recordPath; // the failure record kept of the shop's answer
};

// A file a run published and was to delete, with its identity when it was sent.
struct PublishedFile {
    std::string path;
    std::string identity;
};

// A site's address file of a run, and the addresses of the articles the run published there, in order.
struct AddressFile {
    std::string path;
    std::vector<std::string> addresses;
};

// What a run that never reached its end may have left undone on the disk after a power cut: the files it deleted
// and the lines it wrote to its address files are durable only once the run has ended.
struct RunFiles {
    int64_t runId = 0;
    std::vector<PublishedFile> deleted;
    std::vector<AddressFile> addressFiles;
};

// An attempt that a later run has to settle: no outcome, or unsettled.
struct OpenAttempt {
    int64_t id = 0;
    int64_t runId = 0;
    AttemptStart article;
    int64_t sentAtMs = 0; // when its last request went out
    bool unsettled = false; // the run that made it could not tell (rather than died)
};

class Journal {
public:
    explicit Journal(RunDatabase& database)
        : m_database(database)
    {
    }
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // A new run (mode: 1 independent, 2 synchronous; options: a line naming the options in force); its id, or
    // 0 when it could not be written.
    int64_t StartRun(StartedBy startedBy, int64_t nowMs, int mode = 0, std::string_view options = {});
    // filesDurable: the run's deletions and address lines have been synced to the disk, so no later run need
    // make sure of them (RunFilesToSettle).
    bool EndRun(int64_t runId, RunEnd end, int64_t published, int64_t failed, int64_t nowMs, bool filesDurable = false);
    // The path of the run's report, once written.
    bool SetRunReport(int64_t runId, std::string_view path);

    // Written and on the disk before the submission (a group commit shared with the other sites' attempts of the
    // moment): the attempt's id, or 0 when it could not be written (the article must then not be submitted).
    int64_t BeginAttempt(int64_t runId, const AttemptStart& attempt, int64_t nowMs);
    // The attempt's request goes out again (a retry, or after long picture uploads): a later run waits for the
    // request's time-out from this moment before it trusts a shop that does not hold the article. On the disk
    // when it returns, as BeginAttempt.
    bool MarkSent(int64_t attemptId, int64_t nowMs);
    // Completes the attempt, and counts it in its site's totals of the day (published, or failed by reason). The
    // write waits for the next commit (the next attempt's of any site, EndRun's or Flush): an outcome lost with the
    // process or the power only leaves its attempt open for the next run to settle.
    bool Finish(int64_t attemptId, const AttemptEnd& end, int64_t nowMs);
    // Writes the deferred outcomes and history rows now (in the next group commit), on the disk when it returns.
    bool Flush();

    // The runs other than excludedRunId that never marked their files durable (killed, or cut off by a power
    // cut), oldest first, with what each published: the files to delete and the address lines to write. A dry
    // run's are left out (it deletes nothing and its folder is its own).
    std::vector<RunFiles> RunFilesToSettle(int64_t excludedRunId);
    // The run's files are durable now: no later run looks at them again.
    bool MarkFilesSettled(int64_t runId);

    // Every attempt without an outcome or left unsettled, oldest first, except those of the run excluded.
    std::vector<OpenAttempt> OpenAttempts(int64_t excludedRunId = 0);

    // SQLite's words for the last failure.
    std::string LastError();
    // The database the journal writes (the history and the pushes share it).
    RunDatabase& Database() { return m_database; }

private:
    static bool WriteFinish(RunDatabase& database, int64_t attemptId, const AttemptEnd& end, int64_t nowMs);

    RunDatabase& m_database;
};

} // namespace kc::records
