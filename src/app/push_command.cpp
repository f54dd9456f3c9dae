// The push command: tells the search engines of the published addresses the run database holds as not yet
// taken (or all since a date), and rebuilds the shops' sitemaps, without publishing anything.
#include "app/command_line.h"
#include "app/commands.h"
#include "app/progress_display.h"
#include "app/site_command_support.h"

#include "backends/back_ends.h"
#include "records/days.h"
#include "records/pushes.h"
#include "run/run_records.h"
#include "services/search_push.h"
#include "sites/site_config.h"
#include "text/json_writer.h"
#include "text/literal.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kc::app {
namespace {

const char* const kPushSummary
    = "tell the search engines of published addresses and rebuild sitemaps, without publishing";

const char* const kPushDescription
    = "Tells the search engines of the article addresses the run database 运行记录.db holds for the chosen sites:\n"
      "each engine those it has not taken yet, or with --since every one published since DATE. Baidu's link push and\n"
      "IndexNow go as the service settings (\"搜索引擎推送\", and each site's own keys) choose them; Baidu's daily\n"
      "quota, once used up, leaves a site alone until the next day; IndexNow's key file is checked first. Nothing\n"
      "is published. KC_BAIDU_PUSH_URL and KC_INDEXNOW_URL replace the engines' addresses (a mirror, a test).\n";

const char* const kPushFooter
    = "One line per site and engine on standard output; on a terminal one status line on standard error.\n\n"
      "Exit status: 0 when every push went through, 1 when some were refused or failed, 2 for unusable input\n"
      "(bad option, no run database, another run going in the run directory).\n";

// Prints the message on standard error after the command's name and returns the exit status, which
// defaults to 2 (unusable input).
int Fail(const std::string& message, int status = 2)
{
    std::fprintf(stderr, "kestrune-courier push: %s\n", message.c_str());
    return status;
}

// Both engines start on; --engines clears both and turns on only the ones it names, and --sitemap
// stays off unless given.
struct Arguments {
    std::optional<std::string> home;
    SiteChoice choice;
    std::optional<int> sinceDay;
    bool baidu = true;
    bool indexNow = true;
    bool sitemap = false;
    bool quiet = false;
    bool json = false;
};

void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--home DIR] [--site N ...|--checked|--all] [--since DATE] [--engines baidu,indexnow] [--sitemap] "
               "[--json]");
    line.Description(kPushDescription);
    line.Footer(kPushFooter);
    HomeOption(line, out.home);
    ScopeOptions(line, out.choice);
    line.Value(
        "--since", "DATE", ValueKind::kText,
        [&out](const std::string& value) -> std::string {
            // DayOfText yields no value for text it cannot read; an empty return string accepts
            // the value, any other text is the error shown.
            out.sinceDay = records::DayOfText(value);
            return out.sinceDay ? "" : "'" + value + "' is not a date YYYY-MM-DD";
        },
        "every address published since DATE (YYYY-MM-DD), taken or not");
    line.Value(
        "--engines", "LIST", ValueKind::kText,
        [&out](const std::string& value) -> std::string {
            out.baidu = out.indexNow = false;
            size_t start = 0;
            // Splits on commas, including the piece after the last comma. "baidu,indexnow" gives
            // "baidu" (start moves to 6), then "indexnow" up to the end (start 15 ends the loop).
            // An empty value or a trailing comma yields an empty piece, which is refused.
            while (start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const std::string engine = value.substr(start, comma - start);
                if (engine == "baidu")
                    out.baidu = true;
                else if (engine == "indexnow")
                    out.indexNow = true;
                else
                    return "'" + engine + "' is not baidu or indexnow";
                start = comma + 1;
            }
            return {};
        },
        "only these engines: baidu, indexnow or both, separated by commas (default: those the settings turn on)");
    line.Flag("--sitemap", out.sitemap, "also rebuild each chosen shop's sitemap through its back end (logs in)");
    line.Flag("--quiet", out.quiet, "no status line");
    line.Flag("--json", out.json,
        "one JSON document on standard output at the end (each site's sitemap and engines, the totals) instead "
        "of the lines");
}

void Describe(CommandLine& line)
{
    // Defines the same options against an Arguments held by the command line, so the help text
    // lists exactly what Push parses.
    Define(line, line.Hold<Arguments>());
}

std::string U8(std::string_view internal)
{
    return text::ToUtf8(internal);
}

// The caption of a line's engine; the JSON keeps the engine's key.
const char* EngineCaption(const std::string& engine)
{
    // Any engine other than "sitemap" and "baidu" is captioned IndexNow.
    if (engine == "sitemap")
        return "站点地图";
    if (engine == "baidu")
        return "百度";
    return "IndexNow";
}

struct Tally {
    int taken = 0;
    int notTaken = 0;
    std::string reason;
    // Attempt id and address of each address the engine asked to have sent again later; only the
    // IndexNow branch of Push uses this list.
    std::vector<std::pair<int64_t, std::string>> retry; // IndexNow's "too many requests"
};

void Count(records::RunDatabase& database, records::Engine engine, const std::vector<records::PublishedAddress>& sent,
    const std::vector<services::AddressPush>& results, Tally& tally)
{
    // Results are paired with sent addresses by position, and the loop stops at the shorter list.
    // Each result is recorded in the database with its state as an int and the current time. Only
    // the first refusal reason is kept for the line.
    for (size_t i = 0; i < results.size() && i < sent.size(); ++i) {
        records::RecordPush(database, sent[i].attemptId, engine, static_cast<int>(results[i].state), results[i].reason,
            records::NowMs());
        if (results[i].state == services::PushState::kTaken) {
            ++tally.taken;
            continue;
        }
        ++tally.notTaken;
        if (tally.reason.empty())
            tally.reason = results[i].reason;
        if (results[i].state == services::PushState::kRetryLater)
            tally.retry.emplace_back(sent[i].attemptId, sent[i].address);
    }
}

// What one site's sitemap or engine came to: its line's text after the engine's caption, and for --json its
// state and counts.
struct EngineResult {
    std::string engine;
    std::string state; // "pushed", "off", "quota", "nothing", "failed", "rebuilt"
    std::string text;
    int pushed = 0;
    int notTaken = 0;
    // Addresses still waiting when nothing was pushed: the pending count for "off" and "quota",
    // all rows for a failed key-file check. Aggregate initialisation fills the fields in
    // declaration order, so {engine, state, text, pushed, notTaken, waiting}.
    size_t waiting = 0;
};

int Push(const std::vector<std::string>& args)
{
    CommandLine line("push", kPushSummary);
    Arguments arguments;
    Define(line, arguments);
    // A returned status means parsing already ended the command (help shown or bad input), so it
    // is returned unchanged.
    if (const auto status = ParseSiteCommand(line, args, arguments.choice))
        return *status;
    SettingsFile settings;
    std::string error;
    if (!OpenSettingsFile(arguments.home, settings, error))
        return Fail(error);
    std::vector<size_t> chosen;
    if (!ChooseSites(settings.list, arguments.choice, chosen, error))
        return Fail(error);
    run::RunRecords records;
    if (const std::string problem = run::OpenRunRecords(settings.home, "kestrune-courier push", records);
        !problem.empty())
        return Fail(problem);
    const services::SearchPushDefaults defaults = services::LoadSearchPushDefaults(settings.store);
    const CommandHttp http(settings.options.accessMethod);
    records::RunDatabase& database = records.database;
    // The day is widened to 64 bits before multiplying, because day × 86,400,000 overflows an int
    // from day 25 on. Day 2 gives 86,400,000 ms. Without --since the value is 0, and
    // AddressesToPush also receives whether --since was given.
    const int64_t sinceMs = arguments.sinceDay ? (int64_t{*arguments.sinceDay} - 1) * 86'400'000 : 0;
    // One day number taken before the loop, so every site's quota check and quota mark use the
    // same day.
    const int today = records::LocalDay(records::NowMs());
    bool anyFailed = false;
    // No plain-line interval is given, so without a terminal the display writes nothing; the
    // per-site line at 475 stands in for it there.
    ProgressDisplay progress("push", "kestrune-courier push", arguments.quiet);
    // Setting the total also starts the ticker that draws the status line; the total is the number
    // of chosen sites.
    progress.SetTotal(static_cast<int64_t>(chosen.size()), "个站点");
    // Moves the failure count from its initial -1 to 0 before any failure happens.
    progress.ShowFailures();
    text::JsonWriter json;
    // The JSON is built for every run, one object per site. It is closed and printed only with
    // --json.
    json.BeginObject().Key("command").String("push").Key("sites").BeginArray();
    int totalPushed = 0;
    int totalNotTaken = 0;

    for (const size_t index : chosen) {
        sites::SiteConfig& site = settings.list.sites[index];
        const std::string label = U8(sites::SiteLabel(site));
        const services::SitePush push = services::PushOf(site, defaults);
        if (!progress.Live() && !arguments.quiet)
            std::fprintf(stderr, "kestrune-courier push: %s\n", label.c_str());
        std::vector<EngineResult> results;
        // Every sitemap or engine outcome passes through here. It prints one line unless --json is
        // set, adds to the totals, and counts a failure on the status line for a failed state or
        // any refused address. One site can therefore add up to three failures.
        const auto say = [&](EngineResult result) {
            if (!arguments.json)
                std::printf("%s  %s：%s\n", label.c_str(), EngineCaption(result.engine), result.text.c_str());
            totalPushed += result.pushed;
            totalNotTaken += result.notTaken;
            if (result.state == "failed" || result.notTaken > 0)
                progress.AddFailures();
            results.push_back(std::move(result));
        };
        if (arguments.sitemap) {
            const backend::BackEnd& backEnd = backends::BackEndOf(site);
            if (!push.rebuildSitemap) {
                say({"sitemap", "off", "设置中未打开"});
            } else if (!backEnd.Can().rebuildsSitemap) {
                // Nothing to log in for: the site keeps its sitemap itself.
                const backend::SitemapResult result = backEnd.RebuildSitemap(site);
                say({"sitemap", "kept", "由站点自己维护 " + U8(result.address)});
            } else if (!backEnd.Login(site).ok && !backEnd.Login(site).ok) {
                say({"sitemap", "failed", "未重建：登录失败"});
                anyFailed = true;
            } else {
                const backend::SitemapResult result = backEnd.RebuildSitemap(site);
                records::RecordSitemap(
                    database, site.domain, site.user, result.rebuilt, result.address, result.reason, records::NowMs());
                say({"sitemap", result.rebuilt ? "rebuilt" : "failed",
                    result.rebuilt ? "已重建 " + U8(result.address) : "未重建：" + U8(result.reason)});
                // A rebuild that did not happen makes the exit status 1. The "kept" and "off"
                // cases never do.
                anyFailed = anyFailed || !result.rebuilt;
            }
        }
        // With --since the query is asked for every address published since sinceMs. Without it,
        // the query asks for those this engine has not taken.
        const auto pending = [&](records::Engine engine) {
            return records::AddressesToPush(
                database, site.domain, site.user, engine, sinceMs, arguments.sinceDay.has_value());
        };
        const auto addressesOf = [](const std::vector<records::PublishedAddress>& rows) {
            std::vector<std::string> addresses;
            for (const records::PublishedAddress& row : rows)
                addresses.push_back(row.address);
            return addresses;
        };
        if (arguments.baidu) {
            const std::vector<records::PublishedAddress> rows = pending(records::Engine::kBaidu);
            // The checks run in order: off, then today's quota already used up, then nothing
            // pending, then the push. The first two report how many addresses are waiting.
            if (!push.baidu) {
                say({"baidu", "off", "设置中未打开（" + std::to_string(rows.size()) + " 个待推送）", 0, 0,
                    rows.size()});
            } else if (records::QuotaEnded(database, site.domain, site.user, records::Engine::kBaidu, today)) {
                say({"baidu", "quota", "今天的配额已用完（" + std::to_string(rows.size()) + " 个待推送）", 0, 0,
                    rows.size()});
            } else if (rows.empty()) {
                say({"baidu", "nothing", "没有要推送的地址"});
            } else {
                const services::BaiduPushResult result
                    = services::PushToBaidu(services::SiteAddress(site), push.baiduToken, addressesOf(rows));
                Tally tally;
                Count(database, records::Engine::kBaidu, rows, result.addresses, tally);
                if (result.quotaEnded)
                    records::SetQuotaEnded(database, site.domain, site.user, records::Engine::kBaidu, today);
                say({"baidu", "pushed",
                    "已推送 " + std::to_string(tally.taken) + " 个，未被接受 " + std::to_string(tally.notTaken) + " 个"
                        + (tally.reason.empty() ? "" : "（" + U8(tally.reason) + "）")
                        + (result.remain >= 0 ? "，配额剩余 " + std::to_string(result.remain) : ""),
                    tally.taken, tally.notTaken});
                // Refusals caused by the quota running out during this push do not make the exit
                // status 1. Any other refusal does.
                anyFailed = anyFailed || (tally.notTaken > 0 && !result.quotaEnded);
            }
        }
        if (arguments.indexNow) {
            const std::vector<records::PublishedAddress> rows = pending(records::Engine::kIndexNow);
            if (!push.indexNow) {
                say({"indexnow", "off", "设置中未打开（" + std::to_string(rows.size()) + " 个待推送）", 0, 0,
                    rows.size()});
            } else if (rows.empty()) {
                say({"indexnow", "nothing", "没有要推送的地址"});
            } else if (const std::string problem
                       = services::CheckIndexNowKeyFile(services::SiteAddress(site), push.indexNowKey);
                       !problem.empty()) {
                say({"indexnow", "failed", U8(problem), 0, 0, rows.size()});
                anyFailed = true;
            } else {
                const services::IndexNowResult result = services::PushToIndexNow(
                    push.indexNowEndpoint, services::SiteAddress(site), push.indexNowKey, addressesOf(rows));
                Tally tally;
                Count(database, records::Engine::kIndexNow, rows, result.addresses, tally);
                // The retry happens once, after two seconds. Addresses still refused the second
                // time are counted as refused, not retried again.
                if (!tally.retry.empty()) {
                    // Too many requests: once more, after a pause.
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    std::vector<records::PublishedAddress> again;
                    for (const auto& [attempt, address] : tally.retry)
                        again.push_back({attempt, address});
                    const services::IndexNowResult second = services::PushToIndexNow(
                        push.indexNowEndpoint, services::SiteAddress(site), push.indexNowKey, addressesOf(again));
                    // The retried addresses were already counted as refused, and Count counts them
                    // again from the second answer. They are taken out first so none is counted
                    // twice. Example: 10 sent, 7 taken, 3 to retry leaves notTaken at 0; if 2 of
                    // those are then taken, the line reads 9 pushed and 1 refused. The first
                    // round's reason stays.
                    tally.notTaken -= static_cast<int>(again.size());
                    tally.retry.clear();
                    Count(database, records::Engine::kIndexNow, again, second.addresses, tally);
                }
                say({"indexnow", "pushed",
                    "已推送 " + std::to_string(tally.taken) + " 个，未被接受 " + std::to_string(tally.notTaken) + " 个"
                        + (tally.reason.empty() ? "" : "（" + U8(tally.reason) + "）"),
                    tally.taken, tally.notTaken});
                anyFailed = anyFailed || tally.notTaken > 0;
            }
        }
        // Puts this site's lines out before the status line's count moves on.
        std::fflush(stdout);
        // One step per site, against the total of chosen sites set before the loop.
        progress.Add();
        json.BeginObject()
            .Key("site")
            .Number(static_cast<int64_t>(index + 1))
            .Key("domain")
            .String(U8(site.domain))
            .Key("kind")
            .String(std::string(backend::KindName(backends::KindOf(site))))
            .Key("user")
            .String(U8(site.user));
        for (const EngineResult& result : results)
            json.Key(result.engine)
                .BeginObject()
                .Key("state")
                .String(result.state)
                .Key("pushed")
                .Number(static_cast<int64_t>(result.pushed))
                .Key("not_taken")
                .Number(static_cast<int64_t>(result.notTaken))
                .Key("waiting")
                .Number(static_cast<int64_t>(result.waiting))
                .Key("text")
                .String(result.text)
                .EndObject();
        json.EndObject();
    }
    // Clears the status line and restores standard output before the JSON document is printed.
    progress.Finish();
    if (arguments.json) {
        json.EndArray()
            .Key("totals")
            .BeginObject()
            .Key("sites")
            .Number(static_cast<int64_t>(chosen.size()))
            .Key("pushed")
            .Number(static_cast<int64_t>(totalPushed))
            .Key("not_taken")
            .Number(static_cast<int64_t>(totalNotTaken))
            .EndObject()
            .Key("all_went_through")
            .Bool(!anyFailed)
            .EndObject();
        std::printf("%s\n", json.Text().c_str());
        std::fflush(stdout);
    }
    // 1 when any sitemap or push failed or was refused (other than through the Baidu quota), else
    // 0. Errors before the loop return 2 through Fail.
    return anyFailed ? 1 : 0;
}

} // namespace

// Registers the command's name, its summary, its runner and its help builder.
extern const Command kPushCommand = {"push", kPushSummary, Push, Describe};

} // namespace kc::app
