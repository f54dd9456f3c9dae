// The run command: one update run over the enabled sites of a run directory, without a window.
#include "app/command_checks.h"
#include "app/commands.h"
#include "app/run_command_parts.h"
#include "app/site_command_support.h"
#include "app/stop_signals.h"

#include "config/config_store.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/run_directory.h"
#include "run/headless_host.h"
#include "run/run_records.h"
#include "run/saved_run_options.h"
#include "run/service_rewrite.h"
#include "run/update_run.h"
#include "services/keyword_extractor.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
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

const char* const kRunHelp
    = "Usage: kestrune-courier run [--home DIR] [OPTIONS]\n\n"
      "Runs one update run over the enabled sites of the settings file \"Kestrune Courier.ini\" in the run\n"
      "directory (--home, else KESTRUNE_HOME, else as kestrune-courier --help says), with the run\n"
      "options the main window saved there. Log lines go to standard output (UTF-8) and to\n"
      "日志/<date time>.txt under the run directory. Ctrl-C or SIGTERM stops the run cooperatively: it\n"
      "ends with its summary; a second one ends the process at once. The machine is never shut down.\n\n"
      "Options (each overrides the saved setting):\n"
      "  --home DIR               run directory\n"
      "  --independent            every site on a worker of its own (先后独立更新)\n"
      "  --synchronous            the sites in rounds, one article each (同步循环更新)\n"
      "  --sites N                at most N sites at once in independent mode (同时更新站点数)\n"
      "  --round-interval S       seconds between synchronous rounds (循环一次间隔秒)\n"
      "  --global-quota N         every site publishes at most N articles (全局更新数量); 0: off\n"
      "  --retry, --no-retry      submit a failing article up to three times (失败时重复尝试)\n"
      "  --read-order, --random-order\n"
      "                           publish the files in list order or at random (按读入顺序发布)\n"
      "  --access-method 1|2      the HTTP access method (访问方式1 / 访问方式2)\n"
      "  --enhanced-submit, --no-enhanced-submit\n"
      "                           submit every article a second time as an edit (增强提交)\n"
      "  --quiet                  no log lines on standard output (the log file is still written)\n"
      "  --reset-journal          move a damaged run database (运行记录.db) aside and start a new one\n"
      "  --scheduled              record the run as started by the schedule (the schedule command's runs)\n"
      "  --help                   show this help\n\n"
      "Every submission is written to the run database 运行记录.db of the run directory before it goes out, so a\n"
      "run that was killed leaves behind which articles may be in which shop: the next run looks them up in the\n"
      "shops first, finishes those it finds (address, deleted file, used title) and frees the others. Only one\n"
      "run at a time works in a run directory. Every run writes a report page into 更新报告/ and prints its path\n"
      "(\"report: PATH\"); 'kestrune-courier history' shows the runs kept in the run database.\n\n"
      "Dry run: --dry-run runs the same run over the same sites and article folders, but every site is\n"
      "served by a sandbox shop started in this process on 127.0.0.1 (its encoding, administration\n"
      "directory, user, password, security code and stored category tree). By default it makes no\n"
      "request outside loopback at all: each remote picture of an article is replaced by a grey picture\n"
      "made in the process, of the type its file name names, so image localisation still shows in the\n"
      "report. No article file is deleted, no custom title used up, the settings file is not changed.\n"
      "The log, failure pages and address files go to 试运行/ under the run directory; an HTML report of\n"
      "what each shop received is written there and its path printed.\n"
      "  --output DIR             the dry run's folder instead of 试运行/\n"
      "  --open                   open the report in the browser\n"
      "  --serve                  keep the sandbox shops up after the run, until Ctrl-C\n"
      "  --images                 fetch the articles' remote pictures from their real addresses, as a\n"
      "                           run does (public addresses only, or the networks the settings allow);\n"
      "                           the one request that leaves loopback\n"
      "  --no-images              the default: made pictures, no request outside loopback\n\n"
      "Remote pictures (run and dry run): only public addresses are fetched, checked on the address\n"
      "connected to at every redirect; loopback, private, link-local and similar addresses are refused\n"
      "unless the service settings window allows their network (编辑框图片允许网段). Each picture may be\n"
      "at most 10 MB and take at most 30 seconds.\n\n"
      "Exit status: 0 when the run completed, 130 when a stop signal ended it early, 2 for unusable\n"
      "input (bad option, missing run directory or settings file, unreadable settings, another run going\n"
      "in the run directory, a run database that cannot be used), 1 when the\n"
      "settings could not be saved after the run.\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kestrune-courier run: %s\n", message.c_str());
    return 2;
}

bool ParseSeconds(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return *end == '\0' && value >= 0 && value <= 86400;
}

struct Overrides {
    std::optional<std::string> home;
    std::optional<bool> independent;
    std::optional<std::string> sites;
    std::optional<std::string> roundInterval;
    std::optional<long> globalQuota;
    std::optional<bool> retry;
    std::optional<bool> readOrder;
    std::optional<int> accessMethod;
    std::optional<bool> enhancedSubmit;
    bool quiet = false;
    bool resetJournal = false;
    bool scheduled = false;
};

// Returns an exit status when the arguments end the command (help or an error).
std::optional<int> ParseArguments(const std::vector<std::string>& args, Overrides& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kRunHelp, stdout);
            return 0;
        }
        const struct {
            const char* name;
            std::optional<bool>* target;
            bool value;
        } flags[] = {
            {"--independent", &out.independent, true},
            {"--synchronous", &out.independent, false},
            {"--retry", &out.retry, true},
            {"--no-retry", &out.retry, false},
            {"--read-order", &out.readOrder, true},
            {"--random-order", &out.readOrder, false},
            {"--enhanced-submit", &out.enhancedSubmit, true},
            {"--no-enhanced-submit", &out.enhancedSubmit, false},
        };
        bool matched = false;
        for (const auto& flag : flags) {
            if (arg == flag.name) {
                *flag.target = flag.value;
                matched = true;
            }
        }
        if (matched)
            continue;
        if (arg == "--quiet") {
            out.quiet = true;
            continue;
        }
        if (arg == "--reset-journal") {
            out.resetJournal = true;
            continue;
        }
        if (arg == "--scheduled") {
            out.scheduled = true;
            continue;
        }
        const bool takesValue = arg == "--home" || arg == "--sites" || arg == "--round-interval"
            || arg == "--global-quota" || arg == "--access-method";
        if (!takesValue)
            return Fail("unknown option '" + arg + "' (try --help)");
        if (i + 1 >= args.size())
            return Fail(arg + " needs a value (try --help)");
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (const std::string problem = CheckHomeValue(value); !problem.empty())
                return Fail(problem);
            out.home = value;
        } else if (arg == "--sites") {
            if (!ParseWhole(value, 1, 10000))
                return Fail("--sites needs a number from 1 to 10000, not '" + value + "'");
            out.sites = value;
        } else if (arg == "--round-interval") {
            if (!ParseSeconds(value))
                return Fail("--round-interval needs seconds from 0 to 86400, not '" + value + "'");
            out.roundInterval = value;
        } else if (arg == "--global-quota") {
            const auto quota = ParseWhole(value, 0, 1000000000);
            if (!quota)
                return Fail("--global-quota needs a whole number from 0, not '" + value + "'");
            out.globalQuota = *quota;
        } else {
            const auto method = ParseWhole(value, 1, 2);
            if (!method)
                return Fail("--access-method must be 1 or 2, not '" + value + "'");
            out.accessMethod = static_cast<int>(*method) - 1; // the combo box's item index
        }
    }
    return std::nullopt;
}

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

bool UsesBuiltInKeywords(const sites::SiteList& list)
{
    for (const sites::SiteConfig& site : list.sites) {
        if (site.enabled && site.keywordsMode == 1)
            return true;
    }
    return false;
}

int RunUpdate(const std::vector<std::string>& args)
{
    if (std::find(args.begin(), args.end(), "--dry-run") != args.end())
        return RunDryRun(args);
    Overrides overrides;
    if (const auto status = ParseArguments(args, overrides))
        return *status;

    if (const std::string problem = PrepareRunSettings(overrides.home); !problem.empty())
        return Fail(problem);
    const std::filesystem::path home = platform::RunDirectory();
    const std::filesystem::path settingsPath = home / "Kestrune Courier.ini";

    // The lock and the journal come first: a run that could not keep its journal must not publish at all.
    run::RunRecords runRecords;
    std::string note;
    if (const std::string problem
        = run::OpenRunRecords(home, "kestrune-courier run", runRecords, overrides.resetJournal, &note);
        !problem.empty())
        return Fail(problem);
    if (!note.empty())
        std::fprintf(stderr, "kestrune-courier run: %s\n", note.c_str());

    config::ConfigStore store;
    store.Open(text::InternalPath(settingsPath), config::OpenMode::InMemory);
    const std::string loaded = store.Image();
    sites::SiteList list;
    sites::LoadSites(store, list);
    run::RunOptions options = run::ReadSavedRunOptions(store);
    Apply(overrides, options);

    // Before any thread exists, so that every thread inherits the blocked stop signals.
    StopSignals signals;
    http::InitHttp();
    run::HeadlessHost host(options, overrides.quiet ? nullptr : stdout);
    http::SetAccessMethodProvider([&host] { return host.Options().accessMethod; });
    services::KeywordExtractor extractor;
    if (UsesBuiltInKeywords(list))
        extractor.LoadWordList();
    log::RunLog log;
    log.SetView(host.View());
    int status = 0;
    {
        run::UpdateRun run(list, log, host, &store, &extractor);
        // Sites whose rewrite type is 1 go through the rewrite service the window's settings name.
        run::ServiceRewriter rewriter;
        rewriter.Set(services::LoadServiceSettings(store));
        run.SetRewriter(rewriter.Function(log));
        run.SetJournal(runRecords.journal.get(),
            overrides.scheduled ? records::StartedBy::kSchedule : records::StartedBy::kCommand,
            runRecords.history.get());
        signals.Watch([&run] { run.RequestStop(); }, "kestrune-courier run");
        run.ToggleRun(false);
        signals.Unwatch();
        if (signals.Signalled())
            status = 130;
        // The report's path, also with --quiet: the one line a script needs to find what the run did.
        if (const std::filesystem::path& report = run.LastSummary().reportPath; !report.empty()) {
            std::printf("report: %s\n", report.string().c_str());
            std::fflush(stdout);
        }
    }
    http::SetAccessMethodProvider({});

    if (options.shutDownWhenDone)
        std::fputs("kestrune-courier run: the settings ask for a shutdown after the run; this command never "
                   "shuts the machine down\n",
            stderr);
    // The custom-title write-back and the name of the last failed site must survive the process.
    if (host.SettingsDirty() || store.Image() != loaded) {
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

std::optional<int> ParseRunCommandLine(const std::vector<std::string>& args, RunCommandLine& out)
{
    Overrides overrides;
    if (const auto status = ParseArguments(args, overrides))
        return status;
    out.home = overrides.home;
    out.quiet = overrides.quiet;
    out.apply = [overrides](run::RunOptions& options) { Apply(overrides, options); };
    return std::nullopt;
}

std::string PrepareRunSettings(const std::optional<std::string>& home)
{
    if (std::string problem = UseRunDirectory(home); !problem.empty())
        return problem;
    const std::filesystem::path settingsPath = platform::RunDirectory() / "Kestrune Courier.ini";
    if (std::string problem = CheckSettingsFile(settingsPath); !problem.empty())
        return problem;
    WarnIfOpenToOthers(settingsPath, "kestrune-courier");
    return {};
}

bool RunNeedsWordList(const sites::SiteList& list)
{
    return UsesBuiltInKeywords(list);
}

extern const Command kRunCommand = {"run", "an update run over the enabled sites of the run directory", RunUpdate};

} // namespace kc::app
