// What each site came to in a run, kept as the run goes for its report and its history, and the short reason
// of a failure.
#pragma once

#include "backend/back_end.h"
#include "records/history.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kc::run {

// A failed login or article, as the report shows it.
struct ReportFailure {
    bool login = false;
    std::string title; // internal text; empty for a login
    std::string reason; // internal text: the short reason, which the report groups failures by
    std::string answerText; // UTF-8: the visible text of the shop's answer, shortened
};

// One site's run. Written only by the thread that works on the site, read after the run.
struct SiteOutcome {
    bool started = false;
    records::Login login = records::Login::kPending;
    int published = 0; // articles the shop took in this run, whether or not their address is known
    int addressesUnknown = 0; // of those, the ones whose address neither the answer nor the shop's list told
    int failed = 0;
    int recovered = 0;
    std::vector<std::string> addresses; // the published articles' addresses (internal text), in order
    std::vector<int64_t> addressAttempts; // parallel to addresses: the journal's attempt (0 without a journal)
    std::string pushNote; // internal text: what the search engines were told (or would have been, in a dry run)
    std::vector<ReportFailure> failures; // the first ones with the shop's answer
    std::vector<int64_t> answerMs; // how long the shop took to answer each article
};

// Failures kept with their answer per site; the rest are only counted.
inline constexpr size_t kFailuresKeptPerSite = 50;

// The short reason of a failed submission or login and its group (the reason without what is particular to the
// article): the shop's message when it answered with one, else what went wrong with the answer or the connection
// (internal text, one line).
struct FailureReason {
    std::string reason;
    std::string group;
};
FailureReason ReasonOf(
    const backend::BackEnd& backEnd, const std::string& answer, const std::string& title, bool unsettled);

// The median of the times, -1 when there are none.
int64_t MedianMs(std::vector<int64_t> times);

} // namespace kc::run
