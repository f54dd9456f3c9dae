// The run command: one update run over the enabled sites of a run directory, without a window.
#include "app/command_checks.h"
#include "app/command_line.h"
#include "app/commands.h"
#include "app/progress_display.h"
#include "app/run_command_parts.h"
#include "app/site_command_support.h"
#include "app/stop_signals.h"

#include "config/config_store.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "run/headless_host.h"
#include "run/resource_problem.h"
#include "run/run_records.h"
#include "run/saved_run_options.h"
#include "run/service_rewrite.h"
#include "run/update_run.h"
#include "services/keyword_extractor.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kc::app {

namespace {

const char* const kRunSummary = "an update run over the enabled sites of the run directory";

const char* const kRunDescription
    = "Runs one update run over the enabled sites of the settings file \"Kestrune Courier.ini\" in the run\n"
      "directory (--home, else KESTRUNE_HOME, else as kestrune-courier --help says), with the run\n"
      "options the main window saved there. Log lines go to standard output (UTF-8) and to\n"
      "日志/<date time>.txt under the run directory. On a terminal one status line on standard error says how\n"
      "far the run is. Ctrl-C or SIGTERM stops the run cooperatively: it ends with its summary; a second one\n"
      "ends the process at once. The machine is never shut down.\n\n"
      "Every submission is written to the run database 运行记录.db of the run directory before it goes out, so a\n"
      "run that was killed leaves behind which articles may be in which shop: the next run looks them up in the\n"
      "shops first, finishes those it finds (address, deleted file, used title) and frees the others. Only one\n"
      "run at a time works in a run directory. Every run writes a report page into 更新报告/ and prints its path\n"
      "(\"更新报告：PATH\"); 'kestrune-courier history' shows the runs kept in the run database.\n";

const char* const kRunFooter
    = "Remote pictures (run and dry run): only public addresses are fetched, checked on the address\n"
      "connected to at every redirect; loopback, private, link-local and similar addresses are refused\n"
      "unless the service settings window allows their network (编辑框图片允许网段). Each picture may be\n"
      "at most 10 MB and take at most 30 seconds.\n\n"
      "Exit status: 0 when the run completed, 130 when a stop signal ended it early, 2 for unusable\n"
      "input (bad option, missing run directory or settings file, unreadable settings, another run going\n"
      "in the run directory, a run database that cannot be used), 1 when the\n"
      "settings could not be saved after the run.\n";

// Used below as the heading of the dry run's option group.
const char* const kDryRunHeading
    = "Dry run (--dry-run: the same run over the same sites and article folders, but every site is served by a "
      "stand-in of its kind started in this process on 127.0.0.1 (a sandbox shop for an EcShop site, with its "
      "encoding, administration directory, user, password, security code and stored category tree; a WordPress "
      "stand-in for a WordPress site, with its address, user, password and categories); no article file is "
      "deleted, no custom title used up, the settings file is not changed; the log, failure pages and address "
      "files go to 试运行/ under the run directory, with an HTML report of what each site received: for a "
      "WordPress site each post's title, tags, category, excerpt and featured image)";

// As in the rewrite command, callers return this directly and every message ends the run with
// status 2.
int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier run: %s\n", message.c_str());
    return 2;
}

// Seconds from 0 to 86400, fractions allowed: what is wrong with text, or empty text.
std::string SecondsProblem(const std::string& text)
{
    if (text.empty())
        return "'' is not a number of seconds";
    char* end = nullptr;
    // strtod reads as much of the text as forms a number and sets end just after it.
    const double value = std::strtod(text.c_str(), &end);
    // A trailing character leaves end short of the terminator, and strtod would skip leading
    // spaces silently, so both are refused. For example, "5s" and " 5" are refused, while "2.5"
    // passes.
    if (*end != '\0' || std::isspace(static_cast<unsigned char>(text.front())))
        return "'" + text + "' is not a number of seconds";
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    // "90000" fails on the upper bound.
    if (!(value >= 0 && value <= 86400))
        return "'" + text + "' is out of range 0 to 86400";
    return {};
}

// An empty field keeps the saved setting. sites and roundInterval are kept as text because the
// matching RunOptions fields are text, as Apply's plain assignments show.
struct Overrides {
    std::optional<bool> independent;
    std::optional<std::string> sites;
    std::optional<std::string> roundInterval;
    std::optional<long> globalQuota;
    std::optional<bool> retry;
    std::optional<bool> readOrder;
    std::optional<int> accessMethod;
    std::optional<bool> enhancedSubmit;
};

// dryRunOnly lets RunUpdate name an option the user gave that only the dry run uses.
struct Arguments {
    RunCommandLine line;
    Overrides overrides;
    std::vector<std::string> dryRunOnly; // the dry run's options given, named as given
};

void Define(CommandLine& line, Arguments& out)
{
    Overrides& o = out.overrides;
    RunCommandLine& l = out.line;
    line.Usage("[--home DIR] [OPTIONS]\n[--dry-run [--output DIR] [--open] [--serve] [--images]] [OPTIONS]");
    line.Description(kRunDescription);
    line.Footer(kRunFooter);
    line.Group("Options (each overrides the saved setting)");
    HomeOption(line, l.home);
    // --independent and --synchronous write the same field; the Excludes calls below refuse both
    // on one command line. The same holds for the other flag pairs.
    line.Flag(
        "--independent", [&o] { o.independent = true; }, "every site on a worker of its own (先后独立更新)");
    line.Flag(
        "--synchronous", [&o] { o.independent = false; }, "the sites in rounds, one article each (同步循环更新)");
    // The parser enforces 1 to 10000. The count is stored as text, so 8 becomes "8".
    line.Number(
        "--sites", "N", 1, 10000, [&o](long n) { o.sites = std::to_string(n); },
        "at most N sites at once in independent mode (同时更新站点数)");
    // The callback returns the problem text, and an empty one accepts the value. The value is
    // stored exactly as typed, such as "2.5", after SecondsProblem has checked it.
    line.Value(
        "--round-interval", "S", ValueKind::kNumber,
        [&o](const std::string& text) {
            std::string problem = SecondsProblem(text);
            if (problem.empty())
                o.roundInterval = text;
            return problem;
        },
        "seconds between synchronous rounds (循环一次间隔秒)");
    // Zero switches the quota off rather than meaning "publish nothing"; Apply derives the on/off
    // switch from this value.
    line.Number(
        "--global-quota", "N", 0, 1000000000, [&o](long n) { o.globalQuota = n; },
        "every site publishes at most N articles (全局更新数量); 0: off");
    line.Flag(
        "--retry", [&o] { o.retry = true; }, "submit a failing article up to three times (失败时重复尝试)");
    line.Flag(
        "--no-retry", [&o] { o.retry = false; }, "submit a failing article once");
    line.Flag(
        "--read-order", [&o] { o.readOrder = true; }, "publish the files in list order (按读入顺序发布)");
    line.Flag(
        "--random-order", [&o] { o.readOrder = false; }, "publish the files at random");
    // The user counts from 1 and the options from 0: "--access-method 2" stores 1.
    line.Number(
        "--access-method", "1|2", 1, 2, [&o](long n) { o.accessMethod = static_cast<int>(n) - 1; },
        "the HTTP access method (访问方式1 / 访问方式2)");
    line.Flag(
        "--enhanced-submit", [&o] { o.enhancedSubmit = true; },
        "submit every article a second time as an edit (增强提交)");
    line.Flag(
        "--no-enhanced-submit", [&o] { o.enhancedSubmit = false; }, "submit every article once");
    line.Excludes("--independent", "--synchronous");
    line.Excludes("--retry", "--no-retry");
    line.Excludes("--read-order", "--random-order");
    line.Excludes("--enhanced-submit", "--no-enhanced-submit");
    line.Group("");
    line.Flag("--quiet", l.quiet, "no log lines on standard output and no status line (the log file is still written)");
    line.Flag("--json", l.json,
        "one JSON document on standard output at the end (totals, each site, the report's path); the log lines "
        "go only to the log file");
    line.Flag("--reset-journal", l.resetJournal, "move a damaged run database (运行记录.db) aside and start a new one");
    line.Flag("--scheduled", l.scheduled, "record the run as started by the schedule (the schedule command's runs)");
    line.Group(kDryRunHeading);
    line.Flag("--dry-run", l.dryRun, "run against sandbox shops instead of the sites' real addresses");
    line.Text("--output", "DIR", ValueKind::kFolder, l.output, "the dry run's folder instead of 试运行/");
    // Each dry-run flag also records its own name, so a real run can refuse it by name. --output
    // is checked separately because it is a value, not a flag.
    line.Flag(
        "--open",
        [&out] {
            out.line.open = true;
            out.dryRunOnly.push_back("--open");
        },
        "open the report in the browser");
    line.Flag(
        "--serve",
        [&out] {
            out.line.serve = true;
            out.dryRunOnly.push_back("--serve");
        },
        "keep the sandbox shops up after the run, until Ctrl-C");
    line.Flag(
        "--images",
        [&out] {
            out.line.images = true;
            out.dryRunOnly.push_back("--images");
        },
        "fetch the articles' remote pictures from their real addresses, as a run does (public addresses only, "
        "or the networks the settings allow); the one request that leaves loopback");
    line.Flag(
        "--no-images",
        [&out] {
            out.line.images = false;
            out.dryRunOnly.push_back("--no-images");
        },
        "the default: each remote picture replaced by a grey one of its type made in the process, no request "
        "outside loopback");
    line.Excludes("--images", "--no-images");
}

void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

// Copies only the overrides that were given. For the quota, 25 turns it on with "25", while 0
// turns it off and still stores "0".
void Apply(const Overrides& overrides, run::RunOptions& options)
{
    if (overrides.independent)
        options.independent = *overrides.independent;
    if (overrides.sites)
        options.concurrentSites = *overrides.sites;
    if (overrides.roundInterval)
        options.roundInterval = *overrides.roundInterval;
    if (overrides.globalQuota) {
        options.globalQuotaEnabled = *overrides.globalQuota > 0;
        options.globalQuota = std::to_string(*overrides.globalQuota);
    }
    if (overrides.retry)
        options.retryOnFailure = *overrides.retry;
    if (overrides.readOrder)
        options.publishInReadOrder = *overrides.readOrder;
    if (overrides.accessMethod)
        options.accessMethod = *overrides.accessMethod;
    if (overrides.enhancedSubmit)
        options.enhancedSubmit = *overrides.enhancedSubmit;
}

// Only enabled sites count, so a disabled site with keywordsMode 1 does not make the run load the
// word list.
bool UsesBuiltInKeywords(const sites::SiteList& list)
{
    for (const sites::SiteConfig& site : list.sites) {
        if (site.enabled && site.keywordsMode == 1)
            return true;
    }
    return false;
}

// Parses the options, branches off to the dry run, checks the run directory and settings, then
// opens the run records and loads the sites and options. It runs the update with stop signals
// watched and reports, then saves the settings when they changed. A settings save failure returns
// 1, ahead of the run's own status.
int RunUpdate(const std::vector<std::string>& args)
{
    CommandLine commandLine("run", kRunSummary);
    Arguments arguments;
    Define(commandLine, arguments);
    if (const auto status = commandLine.Parse(args))
        return *status;
    const Overrides overrides = arguments.overrides;
    RunCommandLine& line = arguments.line;
    // The lambda holds its own copy of the overrides, so whoever calls line.apply, including
    // RunDryRun, gets the same changes.
    line.apply = [overrides](run::RunOptions& options) { Apply(overrides, options); };
    // The dry run takes over before the checks below, so those checks apply only to a real run.
    if (line.dryRun)
        return RunDryRun(line);
    if (line.output)
        return Fail("--output goes with --dry-run");
    if (!arguments.dryRunOnly.empty())
        return Fail(arguments.dryRunOnly.front() + " goes with --dry-run");

    if (const std::string problem = PrepareRunSettings(line.home); !problem.empty())
        return Fail(problem);
    const std::filesystem::path home = platform::RunDirectory();
    const std::filesystem::path settingsPath = home / "Kestrune Courier.ini";

    // The lock and the journal come first: a run that could not keep its journal must not publish at all.
    run::RunRecords runRecords;
    // Filled when OpenRunRecords has something to say that is not a failure; it is printed and the
    // run goes on.
    std::string note;
    if (const std::string problem
        = run::OpenRunRecords(home, "kestrune-courier run", runRecords, line.resetJournal, &note);
        !problem.empty())
        return Fail(problem);
    if (!note.empty())
        std::fprintf(stderr, "kestrune-courier run: %s\n", note.c_str());

    config::ConfigStore store;
    // The settings are read into memory, and the disk is written only by the store.Save call at
    // the end. loaded keeps the original image for that comparison.
    store.Open(text::InternalPath(settingsPath), config::OpenMode::InMemory);
    const std::string loaded = store.Image();
    sites::SiteList list;
    sites::LoadSites(store, list);
    // Saved options first, then the command line's overrides on top.
    run::RunOptions options = run::ReadSavedRunOptions(store);
    line.apply(options);

    // Before any thread exists, so that every thread inherits the blocked stop signals.
    StopSignals signals;
    http::InitHttp();
    ProgressDisplay progress("run", "kestrune-courier run", line.quiet);
    // Log lines go to standard output unless --quiet or --json asks for that output to stay clear.
    RunProgressHost host(options, line.quiet || line.json ? nullptr : stdout, list, progress);
    // The provider captures host by reference and is read at each request, so it is cleared at the
    // end of the run block, before host is destroyed.
    http::SetAccessMethodProvider([&host] { return host.Options().accessMethod; });
    services::KeywordExtractor extractor;
    // The word list is loaded only when some enabled site uses the built-in keywords.
    if (UsesBuiltInKeywords(list))
        extractor.LoadWordList();
    log::RunLog log;
    log.SetView(host.View());
    int status = 0;
    {
        // The run and the rewriter live only in this block, so they are gone before the provider
        // is cleared and the settings are saved.
        run::UpdateRun run(list, log, host, &store, &extractor);
        // Sites whose rewrite type is 1 go through the rewrite service the window's settings name.
        run::ServiceRewriter rewriter;
        rewriter.Set(services::LoadServiceSettings(store));
        run.SetRewriter(rewriter.Function(log));
        // --scheduled changes only what the journal records as the run's starter.
        run.SetJournal(runRecords.journal.get(),
            line.scheduled ? records::StartedBy::kSchedule : records::StartedBy::kCommand, runRecords.history.get());
        // Must come before the run starts, so failures and published counts reach the status line
        // from the first site.
        WatchRunProgress(run, progress);
        const auto started = std::chrono::steady_clock::now();
        // Watch and Unwatch bracket ToggleRun, so a stop signal that arrives while the run is
        // going asks it to stop.
        signals.Watch([&run] { run.RequestStop(); }, "kestrune-courier run");
        run.ToggleRun(false);
        signals.Unwatch();
        progress.Finish();
        if (signals.Signalled())
            status = 130;
        // A resource problem replaces 130 when both happen, because it is assigned last.
        if (const std::string& problem = run.LastSummary().resourceProblem; !problem.empty()) {
            std::fprintf(stderr, "kestrune-courier run: %s\n", text::ToUtf8(problem).c_str());
            status = run::kResourceExitStatus;
        }
        const std::filesystem::path& report = run.LastSummary().reportPath;
        if (line.json) {
            RunJson json;
            json.command = "run";
            // Measured around the whole run and the signal handling, on the steady clock so clock
            // changes do not skew it.
            json.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            json.report = report;
            std::printf("%s\n", RunResultJson(run, list, json).c_str());
            std::fflush(stdout);
        } else if (!report.empty()) {
            // The report's path, also with --quiet: the one line a script needs to find what the run did.
            std::printf("更新报告：%s\n", report.string().c_str());
            std::fflush(stdout);
        }
    }
    http::SetAccessMethodProvider({});

    // The saved shutdown choice is only reported, never carried out.
    if (options.shutDownWhenDone)
        std::fputs("kestrune-courier run: the settings ask for a shutdown after the run; this command never "
                   "shuts the machine down\n",
            stderr);
    // The custom-title write-back and the name of the last failed site must survive the process.
    if (host.SettingsDirty() || store.Image() != loaded) {
        // Returning here drops the run's own status, such as 130, in favour of 1.
        if (!store.Save()) {
            std::fprintf(
                stderr, "kestrune-courier run: cannot save the settings file '%s'\n", settingsPath.string().c_str());
            return 1;
        }
    }
    return status;
}

} // namespace

// ---- what run --dry-run shares (dry_run_command.cpp) ----

std::string PrepareRunSettings(const std::optional<std::string>& home)
{
    // The run directory must be chosen first, because platform::RunDirectory below depends on it.
    if (std::string problem = UseRunDirectory(home); !problem.empty())
        return problem;
    const std::filesystem::path settingsPath = platform::RunDirectory() / "Kestrune Courier.ini";
    if (std::string problem = CheckSettingsFile(settingsPath); !problem.empty())
        return problem;
    WarnIfOpenToOthers(settingsPath, "kestrune-courier");
    return {};
}

// Lets the dry run decide on the word list the same way as a real run.
bool RunNeedsWordList(const sites::SiteList& list)
{
    return UsesBuiltInKeywords(list);
}

// extern gives the command entry external linkage so the command table can reach it.
extern const Command kRunCommand = {"run", kRunSummary, RunUpdate, Describe};

} // namespace kc::app
