// The history command: the last runs and the sites in trouble from the run database, as text, as JSON for
// scripts, or as the dashboard page.
#include "app/command_line.h"
#include "app/commands.h"
#include "app/site_command_support.h"
#include "backends/back_ends.h"
#include "config/config_store.h"

#include "platform/desktop.h"
#include "platform/run_directory.h"
#include "records/days.h"
#include "records/history.h"
#include "records/history_queries.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "run/history_dashboard.h"
#include "sites/site_list.h"
#include "text/json_writer.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kc::app {
namespace {

const char* const kHistorySummary
    = "the last runs and the sites in trouble, from the run database (--report: a dashboard)";

const char* const kHistoryDescription
    = "Shows what the runs of the run directory did, from its run database 运行记录.db: the last runs, and\n"
      "the sites in trouble (login failed in each of its last three runs; in runs for seven days with nothing\n"
      "published in them; more than a third of its articles failed in the period).\n";

const char* const kHistoryFooter
    = "Exit status: 0 when the history was shown (an empty one when there is no run database yet), 1 when the\n"
      "run database is damaged or cannot be read, 2 for unusable input.\n";

// Prints one prefixed line on standard error and returns the status, so callers can write return
// Fail(...). The default of 2 is the unusable-input status. Database failures pass 1 explicitly,
// matching the exit statuses in kHistoryFooter.
int Fail(const std::string& message, int status = 2)
{
    std::fprintf(stderr, "kestrune-courier history: %s\n", message.c_str());
    return status;
}

// Filled by the callbacks that Define registers. days and runs start at their documented defaults
// of 30 and 10. sinceDay and keepDays stay empty unless given, which is how ShowHistory tells a
// given value from a missing one.
struct Arguments {
    std::optional<std::string> home;
    std::optional<std::string> site;
    int days = 30;
    std::optional<int> sinceDay;
    int runs = 10;
    bool json = false;
    bool report = false;
    bool open = false;
    std::optional<int> keepDays;
};

// The lambdas capture out by reference, so out must still be alive when line.Parse runs.
// ShowHistory and Describe both call this, so the parsed options and the described options come
// from one set of declarations.
void Define(CommandLine& line, Arguments& out)
{
    line.Usage("[--home DIR] [--site SITE] [--days N | --since DATE] [--runs N] [--json] [--report [--open]]\n"
               "[--keep-days N]");
    line.Description(kHistoryDescription);
    line.Footer(kHistoryFooter);
    HomeOption(line, out.home);
    line.Text("--site", "SITE", ValueKind::kText, out.site,
        "one site (its domain, or domain(user)): its days, runs and last articles");
    line.Number(
        "--days", "N", 1, 3660, [&out](long n) { out.days = static_cast<int>(n); },
        "the period: the last N days, today included (default 30)");
    line.Value(
        "--since", "DATE", ValueKind::kText,
        [&out](const std::string& value) -> std::string {
            // A text that DayOfText rejects leaves sinceDay empty and returns a message. The empty
            // string returned for a good date is what tells the caller the value was accepted.
            out.sinceDay = records::DayOfText(value);
            return out.sinceDay ? "" : "'" + value + "' is not a date YYYY-MM-DD";
        },
        "the period: from DATE (YYYY-MM-DD) to today");
    // --days and --since both set the start of the period. Without this exclusion, --since would
    // silently win, because ShowHistory looks at sinceDay first when it computes fromDay.
    line.Excludes("--days", "--since");
    line.Number(
        "--runs", "N", 1, 1000, [&out](long n) { out.runs = static_cast<int>(n); },
        "how many of the last runs to show (default 10)");
    line.Flag("--json", out.json, "one JSON document on standard output instead of the text");
    line.Flag("--report", out.report,
        "write the dashboard page (charts per day, every site's trend, the sites in trouble) into 更新报告/ and "
        "print its path");
    line.Flag("--open", out.open, "with --report: open the page in the browser");
    // Only stores keepDays here. ShowHistory writes it into the run database through
    // History::SetRetentionDays before it reads anything, and prints that it applies from the next
    // run on.
    line.Number(
        "--keep-days", "N", 1, 36600, [&out](long n) { out.keepDays = static_cast<int>(n); },
        "keep the rows of single articles N days (default 180; the daily totals stay for good); applied at the "
        "start of every run");
}

// Runs Define against an Arguments taken from line.Hold, for callers that want the declarations
// but hold no Arguments of their own.
void Describe(CommandLine& line)
{
    Define(line, line.Hold<Arguments>());
}

// English names for the JSON output, kept apart from the Chinese text that PrintText uses. A value
// matching none of the four cases gives an empty string.
const char* StartedBy(records::StartedBy by)
{
    switch (by) {
    case records::StartedBy::kWindow:
        return "window";
    case records::StartedBy::kCommand:
        return "command";
    case records::StartedBy::kSchedule:
        return "schedule";
    case records::StartedBy::kDryRun:
        return "dry-run";
    }
    return "";
}

// endState is a plain int compared against the RunEnd values. Any value other than completed or
// stopped reads as interrupted.
const char* EndOf(const records::RunRow& run)
{
    if (run.endState == static_cast<int>(records::RunEnd::kCompleted))
        return "completed";
    if (run.endState == static_cast<int>(records::RunEnd::kStopped))
        return "stopped";
    return "interrupted";
}

// Casts the stored int to Outcome. A value matching none of the six cases comes out as "open".
const char* OutcomeText(int outcome)
{
    switch (static_cast<records::Outcome>(outcome)) {
    case records::Outcome::kPublished:
        return "published";
    case records::Outcome::kRefused:
        return "refused";
    case records::Outcome::kFailed:
        return "failed";
    case records::Outcome::kUnsettled:
        return "unsettled";
    case records::Outcome::kRecovered:
        return "recovered";
    case records::Outcome::kReleased:
        return "released";
    }
    return "open";
}

// Every database string this file prints (domain, user, title, address, reason, report, site
// labels) passes through here before it reaches printf or the JSON writer.
std::string U8(std::string_view internal)
{
    return text::ToUtf8(internal);
}

// The kinds of the run directory's sites by domain and user ("ecshop", "wordpress"), from its settings file; none
// when the file cannot be read (the history itself needs only the run database).
std::map<std::pair<std::string, std::string>, std::string> SiteKinds(const std::filesystem::path& home)
{
    std::map<std::pair<std::string, std::string>, std::string> kinds;
    config::ConfigStore store;
    std::error_code error;
    const std::filesystem::path file = home / "Kestrune Courier.ini";
    // A missing file and a failed Open both return the empty map, so the history still works
    // without settings. The error_code overload of exists keeps a filesystem error from throwing;
    // it returns false, which is also treated as no file.
    if (!std::filesystem::exists(file, error) || !store.Open(text::InternalPath(file), config::OpenMode::InMemory))
        return kinds;
    sites::SiteList list;
    sites::LoadSites(store, list);
    for (const sites::SiteConfig& site : list.sites)
        kinds[{site.domain, site.user}] = std::string(backend::KindName(backends::KindOf(site)));
    return kinds;
}

// Everything the two printers need, gathered by ShowHistory. The vectors stay empty when there is
// no run database, so PrintText and PrintJson can still print an empty history with its period.
struct View {
    std::vector<records::RunRow> runs;
    std::vector<records::SiteSummary> sites;
    std::vector<records::AttemptRow> attempts; // of the one site asked for
    int fromDay = 0;
    int toDay = 0;
    std::map<std::pair<std::string, std::string>, std::string> kinds; // of the sites the settings still hold
};

// The text for people: Chinese, like every other page and line the program shows them. (--json keeps its English
// keys and values for scripts.)
const char* StartedByText(records::StartedBy by)
{
    switch (by) {
    case records::StartedBy::kWindow:
        return "窗口";
    case records::StartedBy::kCommand:
        return "命令";
    case records::StartedBy::kSchedule:
        return "计划任务";
    case records::StartedBy::kDryRun:
        return "试运行";
    }
    return "";
}

// Same mapping as EndOf, in the words of the text output: anything other than completed or stopped
// reads as interrupted.
const char* EndText(const records::RunRow& run)
{
    if (run.endState == static_cast<int>(records::RunEnd::kCompleted))
        return "完成";
    if (run.endState == static_cast<int>(records::RunEnd::kStopped))
        return "已停止";
    return "中断";
}

// Same cases as OutcomeText, for the text output; an unmatched value gives the in-progress
// wording.
const char* OutcomeWords(int outcome)
{
    switch (static_cast<records::Outcome>(outcome)) {
    case records::Outcome::kPublished:
        return "已发布";
    case records::Outcome::kRefused:
        return "被拒绝";
    case records::Outcome::kFailed:
        return "失败";
    case records::Outcome::kUnsettled:
        return "未确认";
    case records::Outcome::kRecovered:
        return "已找回";
    case records::Outcome::kReleased:
        return "未发布";
    }
    return "进行中";
}

// Prints the period and the last runs. Only when oneSite, it adds each summary's daily totals and
// the site's last attempts. The trouble section comes last and is computed from the summaries
// against toDay, so it follows the same period.
void PrintText(const View& view, const std::filesystem::path& home, bool oneSite)
{
    std::printf("运行目录：%s\n", home.string().c_str());
    std::printf("时间范围：%s 至 %s\n\n", records::DayText(view.fromDay).c_str(), records::DayText(view.toDay).c_str());
    std::printf("最近的更新：\n");
    if (view.runs.empty())
        std::printf("  （没有）\n");
    for (const records::RunRow& run : view.runs)
        std::printf("  #%-5lld %s  %s  %s  站点 %lld  发布 %lld  失败 %lld\n", static_cast<long long>(run.id),
            records::MomentText(run.startedAt).c_str(), StartedByText(run.startedBy), EndText(run),
            static_cast<long long>(run.sites), static_cast<long long>(run.published),
            static_cast<long long>(run.failed));
    if (oneSite) {
        for (const records::SiteSummary& site : view.sites) {
            // A negative answerMs means no answer time and shows "-". The temporary string from
            // to_string lives until the end of the full expression, so its c_str pointer stays
            // valid during the printf call.
            std::printf("\n%s(%s)：发布 %lld，失败 %lld，登录失败 %lld，更新 %lld 次，回答时间 %s\n",
                U8(site.domain).c_str(), U8(site.user).c_str(), static_cast<long long>(site.total.published),
                static_cast<long long>(site.total.failed), static_cast<long long>(site.total.loginFailures),
                static_cast<long long>(site.total.runs),
                site.answerMs >= 0 ? (std::to_string(site.answerMs) + " ms").c_str() : "-");
            for (const records::DayTotals& day : site.days)
                std::printf("  %s  发布 %lld  失败 %lld  登录失败 %lld  更新 %lld 次\n",
                    records::DayText(day.day).c_str(), static_cast<long long>(day.published),
                    static_cast<long long>(day.failed), static_cast<long long>(day.loginFailures),
                    static_cast<long long>(day.runs));
        }
        std::printf("\n最近的文章：\n");
        if (view.attempts.empty())
            std::printf("  （没有）\n");
        // An attempt with an empty address shows its reason instead, so a failed or refused
        // article still says something in the last column.
        for (const records::AttemptRow& attempt : view.attempts)
            std::printf("  %s  %s  %s  %s\n", records::MomentText(attempt.startedAt).c_str(),
                OutcomeWords(attempt.outcome), U8(attempt.title).c_str(),
                U8(attempt.address.empty() ? attempt.reason : attempt.address).c_str());
    }
    std::printf("\n有问题的站点：\n");
    bool any = false;
    for (const records::SiteSummary& site : view.sites) {
        // TroubleOf can give several rules for one site, and each gets its own line. any records
        // whether at least one line was printed, so the empty section still says there are none.
        for (const records::TroubleRule rule : records::TroubleOf(site, view.toDay)) {
            std::printf(
                "  %s(%s)：%s\n", U8(site.domain).c_str(), U8(site.user).c_str(), records::TroubleCaption(rule));
            any = true;
        }
    }
    if (!any)
        std::printf("  （没有）\n");
}

// Keys and values stay English for scripts. days (inside each site) and articles (at top level)
// are written only when oneSite, so a reader must treat them as optional. The other keys are
// always present, even for an empty history.
void PrintJson(const View& view, const std::filesystem::path& home, bool oneSite)
{
    text::JsonWriter json;
    json.BeginObject();
    json.Key("run_directory").String(home.string());
    json.Key("from").String(records::DayText(view.fromDay));
    json.Key("to").String(records::DayText(view.toDay));
    json.Key("runs").BeginArray();
    for (const records::RunRow& run : view.runs) {
        json.BeginObject();
        json.Key("id").Number(run.id);
        json.Key("started").String(records::MomentText(run.startedAt));
        json.Key("ended").String(records::MomentText(run.endedAt));
        json.Key("started_by").String(StartedBy(run.startedBy));
        json.Key("end").String(EndOf(run));
        json.Key("sites").Number(run.sites);
        json.Key("published").Number(run.published);
        json.Key("failed").Number(run.failed);
        json.Key("report").String(U8(run.report));
        json.EndObject();
    }
    json.EndArray();
    json.Key("sites").BeginArray();
    for (const records::SiteSummary& site : view.sites) {
        json.BeginObject();
        json.Key("site").String(U8(site.domain));
        json.Key("user").String(U8(site.user));
        // kind is null both for a site the database remembers but the settings no longer list, and
        // for every site when SiteKinds could not read the settings file.
        if (const auto kind = view.kinds.find({site.domain, site.user}); kind != view.kinds.end())
            json.Key("kind").String(kind->second);
        else
            json.Key("kind").Null(); // no longer in the site list
        json.Key("published").Number(site.total.published);
        json.Key("failed").Number(site.total.failed);
        json.Key("login_failures").Number(site.total.loginFailures);
        json.Key("runs").Number(site.total.runs);
        if (site.answerMs >= 0)
            json.Key("answer_ms").Number(site.answerMs);
        else
            json.Key("answer_ms").Null();
        // A lastPublishedDay of zero or less means nothing was published. It is written as an
        // empty string, not null.
        json.Key("last_published").String(site.lastPublishedDay > 0 ? records::DayText(site.lastPublishedDay) : "");
        if (oneSite) {
            json.Key("days").BeginArray();
            for (const records::DayTotals& day : site.days)
                json.BeginObject()
                    .Key("day")
                    .String(records::DayText(day.day))
                    .Key("published")
                    .Number(day.published)
                    .Key("failed")
                    .Number(day.failed)
                    .Key("login_failures")
                    .Number(day.loginFailures)
                    .Key("runs")
                    .Number(day.runs)
                    .EndObject();
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndArray();
    if (oneSite) {
        json.Key("articles").BeginArray();
        for (const records::AttemptRow& attempt : view.attempts)
            json.BeginObject()
                .Key("time")
                .String(records::MomentText(attempt.startedAt))
                .Key("outcome")
                .String(OutcomeText(attempt.outcome))
                .Key("title")
                .String(U8(attempt.title))
                .Key("file")
                .String(U8(attempt.sourcePath))
                .Key("address")
                .String(U8(attempt.address))
                .Key("reason")
                .String(U8(attempt.reason))
                .EndObject();
        json.EndArray();
    }
    json.Key("in_trouble").BeginArray();
    for (const records::SiteSummary& site : view.sites) {
        // Sites for which TroubleOf returns no rule are skipped, so in_trouble lists only sites
        // with at least one rule key.
        const std::vector<records::TroubleRule> rules = records::TroubleOf(site, view.toDay);
        if (rules.empty())
            continue;
        json.BeginObject()
            .Key("site")
            .String(U8(site.domain))
            .Key("user")
            .String(U8(site.user))
            .Key("rules")
            .BeginArray();
        for (const records::TroubleRule rule : rules)
            json.String(records::TroubleKey(rule));
        json.EndArray().EndObject();
    }
    json.EndArray();
    json.EndObject();
    std::printf("%s\n", json.Text().c_str());
}

int ShowHistory(const std::vector<std::string>& args)
{
    CommandLine line("history", kHistorySummary);
    Arguments arguments;
    Define(line, arguments);
    if (const auto status = line.Parse(args))
        return *status;
    // --open only has an effect with --report, so the pair is checked here after parsing, with the
    // unusable-input status 2.
    if (arguments.open && !arguments.report)
        return Fail("--open goes with --report");
    // The given home is made absolute before it becomes the run directory, so the database and
    // settings paths below do not depend on the working directory.
    if (arguments.home)
        platform::SetRunDirectory(std::filesystem::absolute(*arguments.home));
    if (std::string problem = platform::PrepareRunDirectory(); !problem.empty())
        return Fail(problem);
    const std::filesystem::path home = platform::RunDirectory();
    const std::filesystem::path path = records::RunDatabasePath(home);

    View view;
    view.toDay = records::LocalDay(records::NowMs());
    // Example: with --days 30 and today as day 20000, fromDay is 20000 − 30 + 1 = 19971, so the
    // period holds 30 days including today. A --since date after today is clamped to today, so
    // fromDay never passes toDay.
    view.fromDay = arguments.sinceDay ? std::min(*arguments.sinceDay, view.toDay) : view.toDay - arguments.days + 1;
    // Read before the database check, so the JSON of an empty history carries the same fields.
    // Kinds are used only by PrintJson.
    view.kinds = SiteKinds(home);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // No run has kept a history here yet: an empty one, said once.
        std::fprintf(stderr, "kestrune-courier history: no run database in '%s' yet; the history is empty\n",
            home.string().c_str());
        // With --report and no database, nothing goes to standard output and no page is written,
        // yet the status is 0 as for any shown history.
        if (arguments.json)
            PrintJson(view, home, arguments.site.has_value());
        else if (!arguments.report)
            PrintText(view, home, arguments.site.has_value());
        return 0;
    }
    records::RunDatabase database;
    // When the database is damaged or unreadable, --json still prints a document: the period with
    // empty runs and sites and no one-site keys, followed by status 1. The text output prints
    // nothing.
    if (!database.Open(path)) {
        std::fprintf(stderr, "kestrune-courier history: %s\n", database.Message().c_str());
        if (arguments.json)
            PrintJson(view, home, false);
        return 1;
    }
    records::History history(database);
    // The retention period is written before any query, so a failed write ends the command with
    // status 1 and shows no history at all.
    if (arguments.keepDays) {
        if (!history.SetRetentionDays(*arguments.keepDays))
            return Fail("cannot write the retention period into the run database", 1);
        std::fprintf(stderr,
            "kestrune-courier history: the rows of single articles are kept %d days from the next run on\n",
            *arguments.keepDays);
    }

    int64_t siteId = 0;
    if (arguments.site) {
        // No match and several matches both end with status 2. The several-match message lists
        // every label, so the user can repeat the command with domain(user).
        const auto found = records::FindSites(database, text::FromUtf8(*arguments.site));
        if (found.empty())
            return Fail("no site in the history matches '" + *arguments.site + "'");
        if (found.size() > 1) {
            std::string names;
            for (const auto& [id, label] : found)
                names += (names.empty() ? "" : ", ") + U8(label);
            return Fail("'" + *arguments.site + "' matches several sites: " + names + " (give domain(user))");
        }
        // siteId stays 0 when no site was asked for. The same value goes to the queries and
        // decides oneSite for the printers.
        siteId = found.front().first;
    }
    // Example: fromDay 20000 gives 20000 × 86,400,000 − 86,400,000 = 1,727,913,600,000 ms. That is
    // one day's worth of milliseconds before the period's first day, so attempts near the day
    // boundary are not cut off.
    const int64_t sinceMs = int64_t{view.fromDay} * 86'400'000 - 86'400'000; // a day early: local days and UTC meet
    // The run list is bounded by --runs only, not by the period: the last N runs whatever their
    // day.
    view.runs = records::LastRuns(database, arguments.runs, 0, siteId);
    view.sites = records::SiteSummaries(database, view.fromDay, view.toDay, siteId);
    if (siteId != 0)
        view.attempts = records::SiteAttempts(database, siteId, sinceMs, 50);

    // The report path returns before the text or JSON printers run, so --json has no effect
    // together with --report. The page is written from the database by WriteHistoryDashboard, not
    // from view.
    if (arguments.report) {
        std::string problem;
        const std::filesystem::path written
            = run::WriteHistoryDashboard(database, home, {view.fromDay, view.toDay, view.toDay}, problem);
        // An empty path means the page could not be written. The message comes back in problem and
        // the status is 1.
        if (written.empty())
            return Fail(problem, 1);
        std::printf("运行历史页：%s\n", written.string().c_str());
        if (arguments.open)
            platform::OpenFile(written);
        return 0;
    }
    if (arguments.json)
        PrintJson(view, home, siteId != 0);
    else
        PrintText(view, home, siteId != 0);
    return 0;
}

} // namespace

extern const Command kHistoryCommand = {"history", kHistorySummary, ShowHistory, Describe};

} // namespace kc::app
