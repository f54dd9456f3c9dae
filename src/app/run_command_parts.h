// The pieces of the run command that its dry run (run --dry-run) shares: the command line of the run's
// options and the dry run's own entry.
#pragma once

#include "run/run_options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kc::sites {
struct SiteList;
} // namespace kc::sites

namespace kc::app {

// The run command's options as given: the run directory, --quiet, and the changes to the saved options.
struct RunCommandLine {
    std::optional<std::string> home;
    bool quiet = false;
    std::function<void(run::RunOptions&)> apply; // puts the given options over the saved ones
};

// Reads the run command's options; an exit status when they end the command (--help, or an error already
// printed).
std::optional<int> ParseRunCommandLine(const std::vector<std::string>& args, RunCommandLine& out);

// Points the run directory at home when given, then checks it and its settings file "Kestrune Courier.ini"
// as a run reads them: what is wrong in one line, or empty text when both can be used.
std::string PrepareRunSettings(const std::optional<std::string>& home);

// Whether an enabled site takes its keywords from the built-in extractor (which then needs its word list).
bool RunNeedsWordList(const sites::SiteList& list);

// run --dry-run (dry_run_command.cpp): the same arguments as the run command, with the dry run's own.
int RunDryRun(const std::vector<std::string>& args);

} // namespace kc::app
