// run --dry-run: the update run of a run directory against sandbox shops standing in for its sites, its
// output in a folder of its own, and the report of what the shops received.
#include "app/progress_display.h"
#include "app/run_command_parts.h"
#include "app/stop_signals.h"

#include "backend/site_kind.h"
#include "config/config_store.h"
#include "http/http_client.h"
#include "log/run_log.h"
#include "platform/desktop.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "run/dry_run.h"
#include "run/dry_run_report.h"
#include "run/headless_host.h"
#include "run/resource_problem.h"
#include "run/saved_run_options.h"
#include "services/keyword_extractor.h"
#include "services/search_push.h"
#include "sites/site_list.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/text_encoding.h"

#include <chrono>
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

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::weakly_canonical(a, error) == std::filesystem::weakly_canonical(b, error);
}

void PrintShops(const run::DryRun& dry)
{
    // One server answers for every site and tells them apart by the Host header a request carries.
    std::printf("\n站点的替身，都在 %s（各自回答 Host 头写着自己站点的请求）：\n", dry.ServerUrl().c_str());
    for (const run::StandInShop& standIn : dry.Shops())
        std::printf("  Host: %s  后台 %s（%s：%s）\n",
            text::ToUtf8(
                standIn.key.port == 0 ? standIn.key.host : standIn.key.host + ":" + std::to_string(standIn.key.port))
                .c_str(),
            standIn.standIn->BackEndPath().c_str(), text::ToUtf8(backend::KindCaption(standIn.kind)).c_str(),
            text::ToUtf8(standIn.standIn->Description()).c_str());
}

} // namespace

int RunDryRun(const RunCommandLine& line)
{
    if (const std::string problem = PrepareRunSettings(line.home); !problem.empty())
        return Fail(problem);
    const std::filesystem::path home = platform::RunDirectory();
    const std::filesystem::path settingsPath = home / "Kestrune Courier.ini";
    if (line.output && line.output->empty())
        return Fail("--output: needs a directory, not an empty text");
    const std::filesystem::path output
        = line.output ? std::filesystem::absolute(*line.output) : home / text::NativePath(KC_TEXT("试运行"));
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
    ProgressDisplay progress("run --dry-run", "kestrune-courier run --dry-run", line.quiet);
    RunProgressHost host(options, line.quiet || line.json ? nullptr : stdout, list, progress);
    http::SetAccessMethodProvider([&host] { return host.Options().accessMethod; });
    services::KeywordExtractor extractor;
    if (RunNeedsWordList(list))
        extractor.LoadWordList();
    log::RunLog log;
    log.SetView(host.View());

    run::DryRunOptions dryOptions;
    dryOptions.outputFolder = output;
    dryOptions.imageDownloads = line.images;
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
        WatchRunProgress(controller, progress);
        const auto started = std::chrono::steady_clock::now();
        signals.Watch([&controller] { controller.RequestStop(); }, "kestrune-courier run");
        std::string problem;
        const bool ran = dry.Run(&problem);
        signals.Unwatch();
        progress.Finish();
        if (!ran) {
            http::SetAccessMethodProvider({});
            if (!problem.empty())
                return Fail(problem, 2);
            return Fail("another dry run holds this process's connections", 1);
        }
        if (signals.Signalled())
            status = 130;
        if (const std::string& problem = controller.LastSummary().resourceProblem; !problem.empty()) {
            std::fprintf(stderr, "kestrune-courier run --dry-run: %s\n", text::ToUtf8(problem).c_str());
            status = run::kResourceExitStatus;
        }

        const std::filesystem::path report = run::WriteDryRunReport(dry);
        if (report.empty()) {
            status = status == 0 ? 1 : status;
            std::fprintf(
                stderr, "kestrune-courier run --dry-run: cannot write the report into '%s'\n", output.string().c_str());
        }
        if (line.json) {
            RunJson json;
            json.command = "run --dry-run";
            json.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            json.report = report;
            json.output = output;
            std::printf("%s\n", RunResultJson(controller, list, json).c_str());
        } else {
            std::printf("\n试运行：没有任何内容发往站点的真实地址；设置文件、文章文件和自定义标题都没有改动。\n");
            std::printf("  日志、失败页面、文章地址：%s\n", output.string().c_str());
            if (!report.empty())
                std::printf("  试运行报告：              %s\n", report.string().c_str());
        }
        if (!report.empty() && line.open)
            platform::OpenFile(report);
        if (line.serve && status == 0) {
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
