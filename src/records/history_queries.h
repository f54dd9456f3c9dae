// Reading the history back: the last runs, each site's totals and trend over a period, the failures by reason,
// a site's single attempts, and the rules that put a site in trouble.
#pragma once

#include "records/history.h"
#include "records/journal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kc::records {

class RunDatabase;

struct RunRow {
    int64_t id = 0;
    int64_t startedAt = 0; // ms since 1970
    int64_t endedAt = 0; // 0: still going, or killed
    StartedBy startedBy = StartedBy::kCommand;
    int endState = 0; // RunEnd, 0 none
    int mode = 0; // 1 independent, 2 synchronous
    std::string options;
    int64_t published = 0;
    int64_t failed = 0;
    int64_t sites = 0; // sites that took part
    int64_t pid = 0;
    std::string report; // the report's path, when one was written
};

// The newest runs first, at most limit, started at sinceMs or later; with siteId only those the site took
// part in (its own counts then).
std::vector<RunRow> LastRuns(RunDatabase& database, int limit, int64_t sinceMs = 0, int64_t siteId = 0);

struct DayTotals {
    int day = 0; // LocalDay
    int64_t published = 0;
    int64_t failed = 0;
    int64_t loginFailures = 0;
    int64_t runs = 0;
};

struct SiteSummary {
    int64_t siteId = 0;
    std::string domain; // internal text
    std::string user;
    std::vector<DayTotals> days; // the days of the period with a run or an article, in order
    DayTotals total; // over the period (day 0)
    std::vector<Login> lastLogins; // the logins of its last runs, newest first, at most three
    int firstDay = 0; // the first day it took part in a run, ever (0: never)
    int lastRunDay = 0;
    int lastPublishedDay = 0; // the last day it published, ever (0: never)
    int64_t answerMs = -1; // median answer time over the period's runs; -1 when none was measured
};

// Every site with a row in the history, with what happened from fromDay to toDay (LocalDay, both included);
// only the site siteId when given.
std::vector<SiteSummary> SiteSummaries(RunDatabase& database, int fromDay, int toDay, int64_t siteId = 0);

struct ReasonDay {
    int day = 0;
    std::string reason; // internal text
    int64_t failures = 0;
};
std::vector<ReasonDay> ReasonDays(RunDatabase& database, int fromDay, int toDay);

struct AttemptRow {
    int64_t id = 0;
    int64_t runId = 0;
    int64_t startedAt = 0;
    std::string title;
    std::string sourcePath;
    int64_t categoryId = 0;
    int outcome = 0; // Outcome, 0 none
    std::string address;
    std::string reason;
    std::string recordPath;
};
// A site's attempts started at sinceMs or later, newest first, at most limit.
std::vector<AttemptRow> SiteAttempts(RunDatabase& database, int64_t siteId, int64_t sinceMs, int limit);

// The sites whose address (domain) or label (domain + "(" + user + ")") is text, or whose domain holds it.
std::vector<std::pair<int64_t, std::string>> FindSites(RunDatabase& database, std::string_view text);

// ---- in trouble ----

enum class TroubleRule {
    kLoginFailing, // its login failed in each of its last three runs
    kNothingPublished, // in runs for seven days and more, and nothing published in the last seven days
    kManyFailures, // more than a third of its articles failed in the period (three or more tried)
};

// The rules a site breaks on day today (LocalDay).
std::vector<TroubleRule> TroubleOf(const SiteSummary& site, int today);
// The rule's key for scripts ("login_failed_3_runs", …) and its caption (UTF-8).
const char* TroubleKey(TroubleRule rule);
const char* TroubleCaption(TroubleRule rule);

} // namespace kc::records
