// The history of runs as they go: per site and run its login, counts and the shop's answer time, per site and
// day the totals kept for good, and how long the rows of single articles are kept.
#pragma once

#include <cstdint>
#include <string_view>

namespace kc::records {

class RunDatabase;

// A site's login in one run.
enum class Login : int {
    kPending = 0, // started, not logged in (yet)
    kLoggedIn = 1,
    kFailed = 2, // every try failed
    kIncomplete = 3, // no domain, user or password: never tried
};

// How many days the rows of single attempts (and of sites per run) are kept; the daily totals stay for good.
inline constexpr int kDefaultRetentionDays = 180;

class History {
public:
    explicit History(RunDatabase& database)
        : m_database(database)
    {
    }
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The site takes part in the run; counted as one run of its day.
    bool SiteStarted(int64_t runId, std::string_view domain, std::string_view user, int64_t nowMs);
    // Its login's result; a failure counts for the day with its reason.
    bool SiteLogin(int64_t runId, std::string_view domain, std::string_view user, Login result, std::string_view reason,
        int64_t nowMs);
    // Its end in the run: what it published and what failed, and the median time the shop took to answer an
    // article (negative: none measured).
    bool SiteEnded(int64_t runId, std::string_view domain, std::string_view user, int64_t published, int64_t failed,
        int64_t answerMs, int64_t nowMs);
    // The file the site's addresses of the run go to, made at its first address; deferred, like the outcomes, so
    // it is in the file before the first of them.
    bool SiteAddressFile(int64_t runId, std::string_view domain, std::string_view user, std::string_view path);

    int RetentionDays();
    bool SetRetentionDays(int days);
    // Deletes the settled attempts and the sites' rows per run older than the retention period (an attempt a
    // later run has to settle stays whatever its age; the runs' own rows, one a run, stay). The number of
    // attempt rows deleted, -1 on failure.
    int64_t ApplyRetention(int64_t nowMs);

private:
    RunDatabase& m_database;
};

} // namespace kc::records
