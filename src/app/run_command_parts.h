// The pieces of the run command that its dry run (run --dry-run) shares: the command line of the run's
// options, the status line fed by the run, the JSON result, and the dry run's own entry.
#pragma once

#include "run/headless_host.h"
#include "run/run_options.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kc::sites {
struct SiteList;
} // namespace kc::sites

namespace kc::run {
class UpdateRun;
} // namespace kc::run

namespace kc::app {

class ProgressDisplay;

// The run command's options as given: the run directory, the output, the dry run's own, and the changes to the
// saved options.
struct RunCommandLine {
    std::optional<std::string> home;
    bool quiet = false;
    bool json = false;
    bool resetJournal = false;
    bool scheduled = false;
    bool dryRun = false;
    std::optional<std::string> output; // the dry run's folder
    bool open = false;
    bool serve = false;
    bool images = false;
    std::function<void(run::RunOptions&)> apply; // puts the given options over the saved ones
};

// Points the run directory at home when given, then checks it and its settings file "Kestrune Courier.ini"
// as a run reads them: what is wrong in one line, or empty text when both can be used.
std::string PrepareRunSettings(const std::optional<std::string>& home);

// Whether an enabled site takes its keywords from the built-in extractor (which then needs its word list).
bool RunNeedsWordList(const sites::SiteList& list);

// run --dry-run (dry_run_command.cpp), with the options the run command read.
int RunDryRun(const RunCommandLine& line);

// The headless host that also counts, for the status line, the sites of the run that have ended.
class RunProgressHost : public run::HeadlessHost {
public:
    RunProgressHost(run::RunOptions options, std::FILE* out, const sites::SiteList& list, ProgressDisplay& progress);
    void SetSiteLineEnabled(int site, bool enabled) override;

private:
    ProgressDisplay& m_progress;
    std::vector<char> m_counts; // per site: whether it is one of the run's (checked)
    std::unique_ptr<std::atomic<bool>[]> m_ended;
};

// Feeds the status line from the run: articles published (the run's count) and failures (its observer,
// chained after any the run has).
void WatchRunProgress(run::UpdateRun& run, ProgressDisplay& progress);

// What the JSON document of a run says besides the run's own state.
struct RunJson {
    std::string command; // "run", "run --dry-run"
    double seconds = 0;
    std::filesystem::path report;
    std::filesystem::path output; // a dry run's folder
};

// The run's result as one JSON document: totals, each site of the run (checked ones), the report's path.
std::string RunResultJson(const run::UpdateRun& run, const sites::SiteList& list, const RunJson& json);

} // namespace kc::app
