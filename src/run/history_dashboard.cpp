// Building the dashboard page.
#include "run/history_dashboard.h"

#include "records/days.h"
#include "records/history_queries.h"
#include "records/journal.h"
#include "records/run_database.h"
#include "run/report_html.h"
#include "run/run_report.h"
#include "run/svg_chart.h"
#include "text/literal.h"
#include "text/native_path.h"

#include <algorithm>
#include <ctime>
#include <map>

namespace kc::run {
namespace {

// Sites past the first 300 in the every-site table go into a closed section; 20 is how many recent
// runs are listed, 15 how many bars the slowest-sites chart gets, and 5 how many failure reasons
// get their own series before the rest are lumped together.
constexpr size_t kOpenSites = 300;
constexpr size_t kRunsShown = 20;
constexpr size_t kSlowestShown = 15;
constexpr size_t kReasonsShown = 5;

const char* const kDashboardStyle = R"(
svg.chart { display: block; margin: .5em 0 1.5em; background: #fcfcfc; border: 1px solid #e4e4e4; }
svg.chart text { font-family: sans-serif; fill: #333; }
svg.chart text.caption { font-size: 15px; font-weight: bold; }
svg.chart text.tick, svg.chart text.legend { font-size: 11px; }
svg.chart text.empty { font-size: 13px; fill: #888; }
svg.chart line.grid { stroke: #e2e2e2; } svg.chart line.axis { stroke: #888; }
svg.spark { vertical-align: middle; }
table.trouble td.rules { color: #a00; }
)";

// Six colours: one for each of the five ranked reasons and the sixth, at index kReasonsShown, for
// the "other reasons" series, so kReasonsShown must stay below the array's size.
const char* const kReasonColours[] = {"#c0392b", "#e67e22", "#8e44ad", "#2c82c9", "#16a085", "#95a5a6"};

// Domain followed by the user in parentheses, e.g. "a.com(admin)"; left unescaped, so callers pass
// it through Html for table cells or ToUtf8 for chart labels.
std::string Label(const records::SiteSummary& site)
{
    return site.domain + "(" + site.user + ")";
}

// Caption for the run table's "how started" column; a value outside the four cases gives an empty
// cell.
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

// endState is stored as an int and compared with the RunEnd values; anything neither completed nor
// stopped is shown in the bad style as interrupted, since a run still going looks the same here.
std::string RunEndHtml(const records::RunRow& run)
{
    if (run.endState == static_cast<int>(records::RunEnd::kCompleted))
        return "<span class=\"good\">" + Escape("完成") + "</span>";
    if (run.endState == static_cast<int>(records::RunEnd::kStopped))
        return Escape("中途停止");
    return "<span class=\"bad\">" + Escape("中断（或仍在进行）") + "</span>";
}

// Numeric cells carry the "number" class so the page style can treat them apart from text cells.
std::string Cell(const std::string& html, bool number = false)
{
    return number ? "<td class=\"number\">" + html + "</td>" : "<td>" + html + "</td>";
}

// Builds one site's row. perDay maps day to published count, and the trend gets one value per
// requested day, 0 where the site has no record that day, so the sparkline has a point for every
// day.
std::string SiteRow(const records::SiteSummary& site, const std::vector<int>& days)
{
    std::map<int, int64_t> perDay;
    for (const records::DayTotals& day : site.days)
        perDay[day.day] = day.published;
    std::vector<double> trend;
    for (const int day : days)
        trend.push_back(static_cast<double>(perDay.count(day) ? perDay[day] : 0));
    // A negative answerMs means no answer time and leaves the cell empty; a lastPublishedDay of 0
    // or less shows as never published.
    return "<tr>" + Cell(Html(Label(site))) + Cell(std::to_string(site.total.published), true)
        + Cell(
            site.total.failed > 0 ? "<span class=\"bad\">" + std::to_string(site.total.failed) + "</span>" : "0", true)
        + Cell(std::to_string(site.total.loginFailures), true) + Cell(std::to_string(site.total.runs), true)
        + Cell(site.answerMs >= 0 ? std::to_string(site.answerMs) : std::string(), true) + Cell(SparklineSvg(trend))
        + Cell(site.lastPublishedDay > 0 ? records::DayText(site.lastPublishedDay) : Escape("从未")) + "</tr>\n";
}

} // namespace

// Every day from fromDay to toDay inclusive, e.g. 100 to 106 gives 7 entries; this list is the x
// axis of both day charts.
std::string HistoryDashboardPage(
    records::RunDatabase& database, const DashboardPeriod& period, const std::string& runDirectory, int retentionDays)
{
    std::vector<int> days;
    for (int day = period.fromDay; day <= period.toDay; ++day)
        days.push_back(day);
    std::vector<records::SiteSummary> sites = records::SiteSummaries(database, period.fromDay, period.toDay);

    // The trends end at the last day any site ran: a day not run yet (today, early) is no drop to nothing.
    int lastRunDay = period.fromDay;
    for (const records::SiteSummary& site : sites) {
        for (const records::DayTotals& day : site.days)
            lastRunDay = day.runs > 0 ? std::max(lastRunDay, day.day) : lastRunDay;
    }
    const std::vector<int> trendDays(days.begin(), days.begin() + (lastRunDay - period.fromDay + 1));

    std::string page = ReportHead("运行历史", kDashboardStyle);
    page += "<h1>" + Escape("运行历史") + " " + records::DayText(period.fromDay) + Escape(" 至 ")
        + records::DayText(period.toDay) + "</h1>\n";
    page += "<p class=\"note\">" + Escape("运行目录：") + Html(runDirectory) + Escape("；单篇文章的记录保留 ")
        + std::to_string(retentionDays) + Escape(" 天，每天的合计一直保留。") + "</p>\n";

    // ---- the sites in trouble ----
    page += "<h2>" + Escape("需要注意的站点") + "</h2>\n";
    // Pointers into sites stay valid because sites is not changed after this point.
    std::vector<std::pair<const records::SiteSummary*, std::vector<records::TroubleRule>>> trouble;
    for (const records::SiteSummary& site : sites) {
        // period.today, not toDay, is the reference day for the trouble rules; a site appears only
        // when at least one rule holds.
        std::vector<records::TroubleRule> rules = records::TroubleOf(site, period.today);
        if (!rules.empty())
            trouble.emplace_back(&site, std::move(rules));
    }
    if (trouble.empty()) {
        page += "<p class=\"good\">" + Escape("没有需要注意的站点。") + "</p>\n";
    } else {
        page += "<table class=\"summary trouble\">\n<tr><th>" + Escape("站点") + "</th><th>" + Escape("问题")
            + "</th><th>" + Escape("发布") + "</th><th>" + Escape("失败") + "</th><th>" + Escape("最后发布")
            + "</th></tr>\n";
        for (const auto& [site, rules] : trouble) {
            std::string captions;
            // The rule captions are joined with a full-width semicolon, with none before the
            // first.
            for (const records::TroubleRule rule : rules)
                captions += (captions.empty() ? "" : Escape("；")) + Escape(records::TroubleCaption(rule));
            page += "<tr>" + Cell(Html(Label(*site))) + "<td class=\"rules\">" + captions + "</td>"
                + Cell(std::to_string(site->total.published), true) + Cell(std::to_string(site->total.failed), true)
                + Cell(site->lastPublishedDay > 0 ? records::DayText(site->lastPublishedDay) : Escape("从未"))
                + "</tr>\n";
        }
        page += "</table>\n";
    }

    // ---- articles per day, failures per day by reason ----
    std::map<int, double> publishedPerDay;
    for (const records::SiteSummary& site : sites) {
        for (const records::DayTotals& day : site.days)
            publishedPerDay[day.day] += static_cast<double>(day.published);
    }
    ChartSeries published{"发布的文章", "#4a7ebb", {}};
    for (const int day : days)
        published.values.push_back(publishedPerDay[day]);
    page += "<h2>" + Escape("每天发布的文章") + "</h2>\n" + DayBarsSvg(days, {published}, "每天发布的文章（篇）", "篇");

    const std::vector<records::ReasonDay> reasons = records::ReasonDays(database, period.fromDay, period.toDay);
    std::map<std::string, int64_t> reasonTotals;
    for (const records::ReasonDay& row : reasons)
        reasonTotals[row.reason] += row.failures;
    // Reasons are ranked by total failures, highest first; stable_sort keeps the map's key order
    // among equal totals, so ties rank the same way every time.
    std::vector<std::pair<std::string, int64_t>> ranked(reasonTotals.begin(), reasonTotals.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::map<std::string, size_t> seriesOf;
    std::vector<ChartSeries> failures;
    // The first five reasons each get a series with its own colour, and seriesOf records its
    // index; each series starts with one zero per day.
    for (size_t i = 0; i < ranked.size() && i < kReasonsShown; ++i) {
        seriesOf[ranked[i].first] = i;
        failures.push_back({text::ToUtf8(ranked[i].first), kReasonColours[i], std::vector<double>(days.size(), 0)});
    }
    // The catch-all series exists only when there are more than five reasons, and its index equals
    // kReasonsShown.
    if (ranked.size() > kReasonsShown)
        failures.push_back({"其他原因", kReasonColours[kReasonsShown], std::vector<double>(days.size(), 0)});
    for (const records::ReasonDay& row : reasons) {
        const size_t d = static_cast<size_t>(row.day - period.fromDay);
        const auto found = seriesOf.find(row.reason);
        // A reason outside the top five maps to kReasonsShown. The size check drops it when no
        // catch-all series was made, and d drops days outside the period: a day before fromDay
        // wraps to a huge size_t. Example: fromDay 100, row day 102 gives d = 2.
        const size_t s = found != seriesOf.end() ? found->second : kReasonsShown;
        if (d < days.size() && s < failures.size())
            failures[s].values[d] += static_cast<double>(row.failures);
    }
    page += "<h2>" + Escape("每天的失败（按原因）") + "</h2>\n"
        + DayBarsSvg(days, failures, "每天的失败（按原因，篇或次）", "次");

    // ---- the shops' answer times ----
    std::vector<const records::SiteSummary*> timed;
    for (const records::SiteSummary& site : sites) {
        if (site.answerMs >= 0 && site.total.runs > 0)
            timed.push_back(&site);
    }
    std::stable_sort(
        timed.begin(), timed.end(), [](const auto* a, const auto* b) { return a->answerMs > b->answerMs; });
    std::vector<std::string> labels;
    std::vector<double> times;
    for (size_t i = 0; i < timed.size() && i < kSlowestShown; ++i) {
        labels.push_back(text::ToUtf8(Label(*timed[i])));
        times.push_back(static_cast<double>(timed[i]->answerMs));
    }
    page += "<h2>" + Escape("网站答复最慢的站点") + "</h2>\n"
        + HorizontalBarsSvg(labels, times, "提交文章后网站答复的时间（中位数）", "毫秒");

    // ---- every site ----
    std::vector<const records::SiteSummary*> active;
    for (const records::SiteSummary& site : sites) {
        if (site.total.runs > 0 || site.total.published > 0)
            active.push_back(&site);
    }
    std::stable_sort(active.begin(), active.end(), [](const auto* a, const auto* b) {
        return a->total.failed + a->total.loginFailures > b->total.failed + b->total.loginFailures;
    });
    const std::string head = "<table class=\"summary\">\n<tr><th>" + Escape("站点") + "</th><th>" + Escape("发布")
        + "</th><th>" + Escape("失败") + "</th><th>" + Escape("登录失败") + "</th><th>" + Escape("更新次数")
        + "</th><th>" + Escape("答复（毫秒）") + "</th><th>" + Escape("每天发布") + "</th><th>" + Escape("最后发布")
        + "</th></tr>\n";
    page += "<h2>" + Escape("各站点（") + std::to_string(active.size()) + Escape(" 个）") + "</h2>\n" + head;
    for (size_t i = 0; i < active.size() && i < kOpenSites; ++i)
        page += SiteRow(*active[i], trendDays);
    page += "</table>\n";
    // The remaining sites repeat the same header inside a closed details block so the page stays
    // quick to open.
    if (active.size() > kOpenSites) {
        page += "<details><summary>" + Escape("其余 ") + std::to_string(active.size() - kOpenSites) + Escape(" 个站点")
            + "</summary>\n" + head;
        for (size_t i = kOpenSites; i < active.size(); ++i)
            page += SiteRow(*active[i], trendDays);
        page += "</table>\n</details>\n";
    }

    // ---- the last runs ----
    page += "<h2>" + Escape("最近的更新") + "</h2>\n<table class=\"summary\">\n<tr><th>#</th><th>" + Escape("开始")
        + "</th><th>" + Escape("方式") + "</th><th>" + Escape("情况") + "</th><th>" + Escape("站点") + "</th><th>"
        + Escape("发布") + "</th><th>" + Escape("失败") + "</th><th>" + Escape("报告") + "</th></tr>\n";
    // The number of runs listed is capped at kRunsShown; the report column shows each run's report
    // text escaped.
    for (const records::RunRow& run : records::LastRuns(database, static_cast<int>(kRunsShown))) {
        page += "<tr>" + Cell(std::to_string(run.id), true) + Cell(records::MomentText(run.startedAt))
            + Cell(Escape(StartedByText(run.startedBy))) + Cell(RunEndHtml(run)) + Cell(std::to_string(run.sites), true)
            + Cell(std::to_string(run.published), true) + Cell(std::to_string(run.failed), true)
            + Cell(Html(run.report)) + "</tr>\n";
    }
    // Closes the document that ReportHead opened.
    page += "</table>\n</body>\n</html>\n";
    return page;
}

// Writes into the home's report folder under the dashboard's name; on failure it returns an empty
// path and sets problem, and on success it leaves problem as the caller passed it.
std::filesystem::path WriteHistoryDashboard(records::RunDatabase& database, const std::filesystem::path& home,
    const DashboardPeriod& period, std::string& problem)
{
    records::History history(database);
    // The retention period shown in the page's note comes from the History over the same database.
    const std::string page = HistoryDashboardPage(database, period, text::InternalPath(home), history.RetentionDays());
    const std::filesystem::path folder = home / text::NativePath(KC_TEXT("更新报告"));
    std::filesystem::path written = WriteReportPage(page, folder, KC_TEXT("运行历史"));
    if (written.empty())
        problem = "cannot write the dashboard into '" + folder.string() + "'";
    return written;
}

// Checks for the database file first and returns an empty path with a one-line problem when it is
// absent; a failed open passes on the database's own message.
std::filesystem::path WriteHistoryDashboard(const std::filesystem::path& home, int days, std::string& problem)
{
    problem.clear();
    const std::filesystem::path path = records::RunDatabasePath(home);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        problem = "no run database in '" + home.string() + "' yet";
        return {};
    }
    records::RunDatabase database;
    if (!database.Open(path)) {
        problem = database.Message();
        return {};
    }
    // The period is the last days days up to today, e.g. days 30 and today 500 gives 471..500;
    // today is also passed as the reference day for the trouble rules.
    const int today = records::LocalDay(records::NowMs());
    return WriteHistoryDashboard(database, home, {today - days + 1, today, today}, problem);
}

} // namespace kc::run
