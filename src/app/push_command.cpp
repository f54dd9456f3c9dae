// The push command: tells the search engines of the published addresses the run database holds as not yet
// taken (or all since a date), and rebuilds the shops' sitemaps, without publishing anything.
#include "app/commands.h"
#include "app/site_command_support.h"

#include "ecshop/login.h"
#include "ecshop/sitemap.h"
#include "records/journal.h"
#include "records/pushes.h"
#include "run/run_records.h"
#include "services/search_push.h"
#include "sites/site_config.h"
#include "text/literal.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kc::app {
namespace {

const char* const kPushHelp
    = "Usage: kestrune-courier push [--home DIR] [--site N ...|--checked|--all] [--since DATE]\n"
      "                             [--engines baidu,indexnow] [--sitemap]\n\n"
      "Tells the search engines of the article addresses the run database 运行记录.db holds for the chosen sites:\n"
      "those no engine has taken yet, or with --since every one published since DATE. Baidu's link push and\n"
      "IndexNow go as the service settings (\"搜索引擎推送\", and each site's own keys) choose them; Baidu's daily\n"
      "quota, once used up, leaves a site alone until the next day; IndexNow's key file is checked first. Nothing\n"
      "is published. KC_BAIDU_PUSH_URL and KC_INDEXNOW_URL replace the engines' addresses (a mirror, a test).\n\n"
      "Options:\n"
      "  --home DIR         run directory (default: KESTRUNE_HOME, else as kestrune-courier --help says)\n"
      "%s"
      "  --since DATE       every address published since DATE (YYYY-MM-DD), taken or not\n"
      "  --engines LIST     only these engines: baidu, indexnow or both (default: those the settings turn on)\n"
      "  --sitemap          also rebuild each chosen shop's sitemap through its back end (logs in)\n"
      "  --help             show this help\n\n"
      "One line per site and engine on standard output; progress on standard error.\n\n"
      "Exit status: 0 when every push went through, 1 when some were refused or failed, 2 for unusable input\n"
      "(bad option, no run database, another run going in the run directory).\n";

int Fail(const std::string& message, int status = 2)
{
    std::fprintf(stderr, "kestrune-courier push: %s\n", message.c_str());
    return status;
}

struct Arguments {
    std::optional<std::string> home;
    SiteChoice choice;
    std::optional<int> sinceDay;
    bool baidu = true;
    bool indexNow = true;
    bool sitemap = false;
};

std::optional<int> ParseDay(const std::string& text)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &end) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::optional<int> ParseArguments(const std::vector<std::string>& args, Arguments& out)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kPushHelp, kScopeHelp);
            return 0;
        }
        std::string error;
        if (TakeScopeOption(args, i, out.choice, error)) {
            if (!error.empty())
                return Fail(error);
            continue;
        }
        if (arg == "--sitemap") {
            out.sitemap = true;
            continue;
        }
        if (arg != "--home" && arg != "--since" && arg != "--engines")
            return Fail("unknown option '" + arg + "' (try --help)");
        if (i + 1 >= args.size())
            return Fail(arg + " needs a value (try --help)");
        const std::string& value = args[++i];
        if (arg == "--home") {
            if (value.empty())
                return Fail("--home needs a directory");
            out.home = value;
        } else if (arg == "--since") {
            out.sinceDay = ParseDay(value);
            if (!out.sinceDay)
                return Fail("--since needs a date YYYY-MM-DD, not '" + value + "'");
        } else {
            out.baidu = out.indexNow = false;
            size_t start = 0;
            while (start <= value.size()) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const std::string engine = value.substr(start, comma - start);
                if (engine == "baidu")
                    out.baidu = true;
                else if (engine == "indexnow")
                    out.indexNow = true;
                else
                    return Fail("--engines takes baidu and indexnow, not '" + engine + "'");
                start = comma + 1;
            }
        }
    }
    return std::nullopt;
}

std::string U8(std::string_view internal)
{
    return text::ToUtf8(internal);
}

struct Tally {
    int taken = 0;
    int notTaken = 0;
    std::string reason;
    std::vector<std::pair<int64_t, std::string>> retry; // IndexNow's "too many requests"
};

void Count(records::RunDatabase& database, records::Engine engine, const std::vector<records::PublishedAddress>& sent,
    const std::vector<services::AddressPush>& results, Tally& tally)
{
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

int Push(const std::vector<std::string>& args)
{
    Arguments arguments;
    if (const auto status = ParseArguments(args, arguments))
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
    const int64_t sinceMs = arguments.sinceDay ? (int64_t{*arguments.sinceDay} - 1) * 86'400'000 : 0;
    const int today = records::LocalDay(records::NowMs());
    bool anyFailed = false;

    for (const size_t index : chosen) {
        sites::SiteConfig& site = settings.list.sites[index];
        const std::string label = U8(sites::SiteLabel(site));
        const services::SitePush push = services::PushOf(site, defaults);
        std::fprintf(stderr, "kestrune-courier push: %s\n", label.c_str());
        if (arguments.sitemap) {
            std::string answer;
            if (!push.rebuildSitemap) {
                std::printf("%s  sitemap: off in the settings\n", label.c_str());
            } else if (!ecshop::Login(site, &answer) && !ecshop::Login(site, &answer)) {
                std::printf("%s  sitemap: not rebuilt: the login failed\n", label.c_str());
                anyFailed = true;
            } else {
                const ecshop::SitemapResult result = ecshop::RebuildSitemap(site);
                records::RecordSitemap(
                    database, site.domain, site.user, result.rebuilt, result.address, result.reason, records::NowMs());
                std::printf("%s  sitemap: %s\n", label.c_str(),
                    result.rebuilt ? ("rebuilt " + U8(result.address)).c_str() : ("not rebuilt: " + U8(result.reason)).c_str());
                anyFailed = anyFailed || !result.rebuilt;
            }
        }
        const auto pending = [&](records::Engine engine) {
            return records::AddressesToPush(database, site.domain, site.user, engine, sinceMs, arguments.sinceDay.has_value());
        };
        const auto addressesOf = [](const std::vector<records::PublishedAddress>& rows) {
            std::vector<std::string> addresses;
            for (const records::PublishedAddress& row : rows)
                addresses.push_back(row.address);
            return addresses;
        };
        if (arguments.baidu) {
            const std::vector<records::PublishedAddress> rows = pending(records::Engine::kBaidu);
            if (!push.baidu) {
                std::printf("%s  baidu: off in the settings (%zu waiting)\n", label.c_str(), rows.size());
            } else if (records::QuotaEnded(database, site.domain, site.user, records::Engine::kBaidu, today)) {
                std::printf("%s  baidu: today's quota is used up (%zu waiting)\n", label.c_str(), rows.size());
            } else if (rows.empty()) {
                std::printf("%s  baidu: nothing to push\n", label.c_str());
            } else {
                const services::BaiduPushResult result
                    = services::PushToBaidu(services::SiteAddress(site), push.baiduToken, addressesOf(rows));
                Tally tally;
                Count(database, records::Engine::kBaidu, rows, result.addresses, tally);
                if (result.quotaEnded)
                    records::SetQuotaEnded(database, site.domain, site.user, records::Engine::kBaidu, today);
                std::printf("%s  baidu: pushed %d, not taken %d%s%s\n", label.c_str(), tally.taken, tally.notTaken,
                    tally.reason.empty() ? "" : (" (" + U8(tally.reason) + ")").c_str(),
                    result.remain >= 0 ? (", quota left " + std::to_string(result.remain)).c_str() : "");
                anyFailed = anyFailed || (tally.notTaken > 0 && !result.quotaEnded);
            }
        }
        if (arguments.indexNow) {
            const std::vector<records::PublishedAddress> rows = pending(records::Engine::kIndexNow);
            if (!push.indexNow) {
                std::printf("%s  indexnow: off in the settings (%zu waiting)\n", label.c_str(), rows.size());
            } else if (rows.empty()) {
                std::printf("%s  indexnow: nothing to push\n", label.c_str());
            } else if (const std::string problem
                       = services::CheckIndexNowKeyFile(services::SiteAddress(site), push.indexNowKey);
                       !problem.empty()) {
                std::printf("%s  indexnow: %s\n", label.c_str(), U8(problem).c_str());
                anyFailed = true;
            } else {
                const services::IndexNowResult result = services::PushToIndexNow(
                    push.indexNowEndpoint, services::SiteAddress(site), push.indexNowKey, addressesOf(rows));
                Tally tally;
                Count(database, records::Engine::kIndexNow, rows, result.addresses, tally);
                if (!tally.retry.empty()) {
                    // Too many requests: once more, after a pause.
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    std::vector<records::PublishedAddress> again;
                    for (const auto& [attempt, address] : tally.retry)
                        again.push_back({attempt, address});
                    const services::IndexNowResult second = services::PushToIndexNow(
                        push.indexNowEndpoint, services::SiteAddress(site), push.indexNowKey, addressesOf(again));
                    tally.notTaken -= static_cast<int>(again.size());
                    tally.retry.clear();
                    Count(database, records::Engine::kIndexNow, again, second.addresses, tally);
                }
                std::printf("%s  indexnow: pushed %d, not taken %d%s\n", label.c_str(), tally.taken, tally.notTaken,
                    tally.reason.empty() ? "" : (" (" + U8(tally.reason) + ")").c_str());
                anyFailed = anyFailed || tally.notTaken > 0;
            }
        }
        std::fflush(stdout);
    }
    return anyFailed ? 1 : 0;
}

} // namespace

extern const Command kPushCommand
    = {"push", "tell the search engines of published addresses and rebuild sitemaps, without publishing", Push};

} // namespace kc::app
