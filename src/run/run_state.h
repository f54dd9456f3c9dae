// The state one update run shares between its controller, its site workers and its publishing steps.
#pragma once

#include "articles/article_composer.h"
#include "articles/article_source.h"
#include "articles/run_context.h"
#include "log/article_address_files.h"
#include "records/history.h"
#include "records/journal.h"
#include "run/run_host.h"
#include "run/run_outcomes.h"
#include "services/search_push.h"
#include "sites/site_list.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kc::config {
class ConfigStore;
} // namespace kc::config

namespace kc::log {
class RunLog;
} // namespace kc::log

namespace kc::services {
class KeywordExtractor;
} // namespace kc::services

namespace kc::run {

// Rewrites an article's title and body in place through an outside service for site n; false (both left as
// they were) when the service failed.
using RewriteFunction = std::function<bool(std::string& title, std::string& body, int site)>;

// What the steps of a run tell besides the log, for a caller that reports on the run (the dry run). Each
// function is optional and is called on the thread that works on the site.
struct RunObserver {
    // The site's tries to log in all failed; answer is the shop's last answer (internal text, maybe empty).
    std::function<void(int site, const std::string& answer)> loginFailed;
    // A submission failed for good; answer is the shop's answer page (internal text, maybe empty).
    std::function<void(int site, const std::string& title, const std::string& answer)> submissionFailed;
};

// Owned by UpdateRun; the site worker and PublishOne reach everything of the run through it. Fields above
// the counters are fixed for the controller's life; the rest is reset by every start.
struct RunState {
    RunState(sites::SiteList& siteList, log::RunLog& runLog, RunHost& runHost)
        : sites(siteList)
        , log(runLog)
        , host(runHost)
    {
    }

    sites::SiteList& sites;
    log::RunLog& log;
    RunHost& host;
    config::ConfigStore* store = nullptr; // workers write through it under the run lock; never in a dry run
    const services::KeywordExtractor* extractor = nullptr;
    RewriteFunction rewrite; // none: the rewrite step leaves the article as it is
    std::optional<uint32_t> seed; // every random draw of the run repeats for the same seed (tests)
    // A dry run: the run writes nothing back into the user's files. No settings save at the start, no
    // store write, no custom-title write-back, no article file deleted; everything else as in a run.
    bool dryRun = false;
    RunObserver observer;
    // The journal every submission is written to before it goes out (none: nothing is journaled, for tests of
    // the engine alone; the window and the commands always give one).
    records::Journal* journal = nullptr;
    records::History* history = nullptr; // the history rows of the sites, beside the journal
    records::StartedBy startedBy = records::StartedBy::kWindow;
    // The search-engine settings of every site (the service settings' defaults); read from the store at the start
    // of a run that has one, else as set (a dry run's).
    services::SearchPushDefaults pushDefaults;
    // IndexNow pushes answered "too many requests": tried once more at the end of the run.
    std::mutex deferredMutex;
    std::vector<std::pair<int, std::vector<std::pair<int64_t, std::string>>>> deferredPushes;
    // Lines the run's log opens with, right after its start line (global 0 or a site's number).
    std::vector<std::pair<int, std::string>> preamble;

    std::atomic<bool> stopFlag{false};
    // The line of the first resource the system refused (a thread, memory, open files), which stopped the run;
    // empty while none did. Under problemMutex.
    std::mutex problemMutex;
    std::string resourceProblem;
    bool independent = true;
    std::atomic<int32_t> activeWorkers{0};
    std::atomic<int32_t> publishedTotal{0};

    int64_t runId = 0; // this run's row in the journal
    // What each site came to (index n - 1), for the report and the history.
    std::vector<SiteOutcome> outcomes;
    // Attempts of earlier runs that are not settled yet; a site takes its own out when it settles them.
    std::mutex openAttemptsMutex;
    std::vector<records::OpenAttempt> openAttempts;

    // One context per run: its lock is the run lock, created anew for every run.
    std::unique_ptr<articles::RunContext> context;
    std::unique_ptr<articles::ArticleSource> source;
    // One composer per site (index n - 1), used only by the thread that works on that site: made at its first use
    // and freed when the site's worker ends, so a large group holds one per site running, not one per site.
    std::vector<std::unique_ptr<articles::ArticleComposer>> composers;
    log::ArticleAddressFiles addresses;
    // The folders of the files deleted after publishing, synced at the end of the run (with the address files) so
    // that the run can mark its files durable.
    std::mutex deletedFoldersMutex;
    std::set<std::string> deletedFolders;
    // The site labels as they were at the start, so that lines written by workers never read a record the
    // window may be editing.
    std::vector<std::string> labels;

    // Woken whenever a site ends, so that the controller's waits for a free slot end at once.
    std::mutex endedMutex;
    std::condition_variable siteEnded;

    // The settings store the run may write to: none in a dry run.
    config::ConfigStore* WritableStore() const { return dryRun ? nullptr : store; }

    int SiteCount() const { return static_cast<int>(sites.sites.size()); }
    sites::SiteConfig& Site(int n) { return sites.sites[static_cast<size_t>(n - 1)]; }
    articles::ArticleComposer& Composer(int n)
    {
        std::unique_ptr<articles::ArticleComposer>& composer = composers[static_cast<size_t>(n - 1)];
        if (!composer)
            composer = seed ? std::make_unique<articles::ArticleComposer>(
                           *context, extractor, *seed * 7919u + static_cast<uint32_t>(n))
                            : std::make_unique<articles::ArticleComposer>(*context, extractor);
        return *composer;
    }
    SiteOutcome& Outcome(int n) { return outcomes[static_cast<size_t>(n - 1)]; }
    std::string Label(int n) const
    {
        return n >= 1 && n <= static_cast<int>(labels.size()) ? labels[static_cast<size_t>(n - 1)] : std::string();
    }
};

} // namespace kc::run
