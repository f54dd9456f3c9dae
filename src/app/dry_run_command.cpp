// run --dry-run: the update run of a run directory against sandbox shops standing in for its sites, its
// output in a folder of its own, and the report of what the shops received.
#include "app/run_command_parts.h"
#include "app/stop_signals.h"

#include "config/config_store.h"
#include "services/search_push.h"
#include "ecshop/sandbox/sandbox_shop.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/desktop.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "run/dry_run.h"
#include "run/dry_run_report.h"
#include "run/headless_host.h"
#include "run/saved_run_options.h"
#include "services/keyword_extractor.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kc::app {
namespace {

int Fail(const std::string& message, int status = 2)
{
    std::fprintf(stderr, "kestrune-courier run --dry-run: %s\n", message.c_str());
    return status;
}

struct DryRunArguments {
    std::filesystem::path output;
    bool open = false;
    bool serve = false;
    bool images = false;
    std::vector<std::string> runArguments; // everything else, for the run command's own reading
};

std::optional<int> ParseDryRunArguments(const std::vector<std::string>& args, DryRunArguments& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--dry-run") {
            continue;
        } else if (arg == "--open") {
            out.open = true;
        } else if (arg == "--serve") {
            out.serve = true;
        } else if (arg == "--images") {
            out.images = true;
        } else if (arg == "--no-images") {
            out.images = false; // the default's own name, kept for the command lines that give it
        } else if (arg == "--output") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return Fail("--output needs a directory");
            out.output = std::filesystem::absolute(args[++i]);
        } else {
            out.runArguments.push_back(arg);
        }
    }
    return std::nullopt;
}

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

void PrintShops(const run::DryRun& dry)
{
    std::printf("\nThe sandbox shops standing in for the sites:\n");
    for (const run::StandInShop& standIn : dry.Shops()) {
        const ecshop::SandboxOptions& options = standIn.shop->Options();
        std::printf("  %s/%s/  for %s (user %s)\n", standIn.shop->ShopUrl().c_str(), standIn.adminDir.c_str(),
            text::ToUtf8(standIn.domain).c_str(), text::ToUtf8(options.user).c_str());
    }
}

} // namespace

int RunDryRun(const std::vector<std::string>& args)
{
    DryRunArguments dryArguments;
    if (const auto status = ParseDryRunArguments(args, dryArguments))
        return *status;
    RunCommandLine line;
    if (const auto status = ParseRunCommandLine(dryArguments.runArguments, line))
        return *status;

    if (const std::string problem = PrepareRunSettings(line.home); !problem.empty())
        return Fail(problem);
    const std::filesystem::path home = platform::RunDirectory();
    const std::filesystem::path settingsPath = home / "Kestrune Courier.ini";
    const std::filesystem::path output
        = dryArguments.output.empty() ? home / text::NativePath(KC_TEXT("试运行")) : dryArguments.output;
    // The real log, failure pages and address files live there.
    if (SameFolder(output, home))
        return Fail("--output must not be the run directory itself");
    // Found out before the run, not after it when the log and the report have nowhere to go.
    std::error_code error;
    // Its log and failure pages are the user's alone, as the run directory's are.
    platform::CreatePrivateFolders(output, error);
    if (error || access(output.c_str(), W_OK | X_OK) != 0)
        return Fail("cannot write into the dry run's folder '" + output.string() + "'"
            + (error ? ": " + error.message() : std::string()));

    // Read into memory and never saved: the store is not even handed to the run.
    config::ConfigStore store;
    store.Open(text::InternalPath(settingsPath), config::OpenMode::InMemory);
    sites::SiteList list;
    sites::LoadSites(store, list);
    run::RunOptions options = run::ReadSavedRunOptions(store);
    line.apply(options);

    // Before any thread exists (the shops start threads), so that every thread inherits the blocked signals.
    StopSignals signals;
    http::InitHttp();
    run::HeadlessHost host(options, line.quiet ? nullptr : stdout);
    http::SetAccessMethodProvider([&host] { return host.Options().accessMethod; });
    services::KeywordExtractor extractor;
    if (RunNeedsWordList(list))
        extractor.LoadWordList();
    log::RunLog log;
    log.SetView(host.View());

    run::DryRunOptions dryOptions;
    dryOptions.outputFolder = output;
    dryOptions.imageDownloads = dryArguments.images;
    int status = 0;
    {
        run::DryRun dry(list, log, host, &extractor, dryOptions);
        std::string startError;
        if (!dry.StartShops(startError)) {
            http::SetAccessMethodProvider({});
            return Fail(text::ToUtf8(startError), 1);
        }
        run::UpdateRun& controller = dry.Controller();
        // What a run would tell the search engines is listed in the report; nothing is pushed.
        controller.SetSearchPushDefaults(services::LoadSearchPushDefaults(store));
        signals.Watch([&controller] { controller.RequestStop(); }, "kestrune-courier run");
        std::string problem;
        const bool ran = dry.Run(&problem);
        signals.Unwatch();
        if (!ran) {
            http::SetAccessMethodProvider({});
            if (!problem.empty())
                return Fail(problem, 2);
            return Fail("another dry run holds this process's connections", 1);
        }
        if (signals.Signalled())
            status = 130;

        const std::filesystem::path report = run::WriteDryRunReport(dry);
        std::printf("\nDry run: nothing was sent to the sites' real addresses; the settings file, the article files "
                    "and the custom titles are unchanged.\n");
        std::printf("  log, failure pages, addresses: %s\n", output.string().c_str());
        if (report.empty()) {
            status = status == 0 ? 1 : status;
            std::fprintf(
                stderr, "kestrune-courier run --dry-run: cannot write the report into '%s'\n", output.string().c_str());
        } else {
            std::printf("  report:                        %s\n", report.string().c_str());
            if (dryArguments.open)
                platform::OpenFile(report);
        }
        if (dryArguments.serve && status == 0) {
            PrintShops(dry);
            ServeUntilStopped();
        }
        std::fflush(stdout);
        dry.StopShops();
    }
    http::SetAccessMethodProvider({});
    return status;
}

} // namespace kc::app
