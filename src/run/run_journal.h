// The run's side of the journal: the attempts earlier runs left open, held back at the start of a run and
// settled by each site once it has logged in, and the stop when the journal cannot be written.
#pragma once

#include "backend/back_end_types.h"

#include <cstdint>
#include <string>

namespace kc::articles {
struct Article;
} // namespace kc::articles

namespace kc::records {
struct AttemptStart;
} // namespace kc::records

namespace kc::sites {
struct SiteConfig;
} // namespace kc::sites

namespace kc::run {

struct RunState;

// How long after its request went out an attempt's article may still arrive in the shop: the submission's
// time-out (ecshop::SubmissionTimeoutSeconds, kept in the attempt's row) and a little more for the shop's own
// work.
inline constexpr int64_t kSettleMarginMs = 2000;

// What to do with an attempt an earlier run left open, from what the shop's list shows.
enum class RecoveryStep {
    kPublished, // the shop holds it: finish it as a success would
    kRelease, // the shop does not hold it and its request can no longer complete: its file and title are free
    kLookAgainLater, // the shop does not hold it yet, but the request may still complete: wait, then look again
    kKeepOpen, // the list could not be read: keep it held back for a later run
};
RecoveryStep DecideRecovery(backend::ArticlePresence presence, int64_t nowMs, int64_t sentAtMs, int64_t timeoutMs);

// The journal's row for an article about to be submitted to site (title as submitted).
records::AttemptStart AttemptOf(
    const sites::SiteConfig& site, const articles::Article& article, const std::string& title);

// What tells the file at path from a later file of the same name (its size and modification time); empty when it
// cannot be read.
std::string FileIdentityOf(const std::string& path);

// Writes a published article's address into site n's address file of the run. The site's first address of the
// run also names its file to the run database, so that the next run can complete the file after a power cut.
void RecordAddress(RunState& run, int n, const std::string& address);

// Deletes a published article's file (path in internal text). The deletion is made durable at the end of the run
// (MakeRunFilesDurable), not one by one: until then the next run makes sure of it from the journal.
void RemovePublishedFile(RunState& run, const std::string& path);

// At the end of a run: syncs its address files and the folders of the files it deleted. True when they are all on
// the disk, and the run may count its files settled.
bool MakeRunFilesDurable(RunState& run);

// At the start of a run, before any site: makes good what earlier runs that never reached their end may have
// left undone on the disk (a power cut takes back deletions and address lines that were not synced yet). A file
// they published is deleted again when it is still there and unchanged; an address missing from its file is
// written again; once synced, those runs count as settled. Nothing without a journal.
void SettleFilesOfCutRuns(RunState& run);

// At the start of a run, before any site: reads the attempts earlier runs left open and holds their files and
// custom titles back from every site until they are settled. Nothing without a journal.
void HoldBackOpenAttempts(RunState& run);

// Settles the open attempts of site n (logged in, its lists read): looks each title up in the shop; found is
// finished as a success (address line, file deleted, custom title used up, "recovered" logged); not found
// once its request can no longer complete frees the file and title; a list that cannot be read keeps them
// held back. Logs how many of each.
void SettleOpenAttempts(RunState& run, int n);

// The journal cannot be written: logs why for site n (0: the run) and stops the run, since publishing on
// without it could publish articles twice after a crash.
void StopForJournal(RunState& run, int n);

} // namespace kc::run
