// Rendering the run report page, and the report of a real run.
#include "run/run_report.h"

#include "log/format_time.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "run/report_html.h"
#include "run/run_host.h"
#include "run/run_outcomes.h"
#include "run/run_state.h"
#include "sites/site_config.h"
#include "text/control_chars.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/redaction.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <system_error>
#include <unistd.h>

namespace kc::run {
namespace {

// Rows and items shown open; the rest fold into a closed section.
constexpr size_t kOpenSites = 300;
// The cap on open rows above (kOpenSites) does a second job: when a run has more sites than that,
// each site's address list folds whole, with no items shown open.
constexpr size_t kOpenItems = 20;

// Prepended to the caller's report.style, so a caller's rule of equal specificity comes later in
// the sheet and wins.
const char* const kReportStyle = R"(
details > summary { cursor: pointer; color: #036; }
span.reason { font-weight: bold; }
)";

// The content goes in as given, so callers escape it first; number only adds the "number" class
// for the page's style.
std::string Cell(const std::string& html, bool number = false)
{
    return number ? "<td class=\"number\">" + html + "</td>" : "<td>" + html + "</td>";
}

// A caller's own stateHtml wins over the login state. Only kLoggedIn falls through to the green
// line, which adds the recovered count when there is one; recovered 3 gives "已登录，找回上次中断时已发布的文章 3
// 篇".
std::string StateHtml(const ReportSite& site)
{
    if (!site.stateHtml.empty())
        return site.stateHtml;
    switch (site.login) {
    case records::Login::kFailed:
        return "<span class=\"bad\">" + Escape("登录失败") + "</span>";
    case records::Login::kIncomplete:
        return "<span class=\"bad\">" + Escape("站点配置信息不足") + "</span>";
    case records::Login::kPending:
        return "<span class=\"note\">" + Escape("没有登录（更新已停止）") + "</span>";
    case records::Login::kLoggedIn:
        break;
    }
    std::string state = "<span class=\"good\">" + Escape("已登录") + "</span>";
    if (site.recovered > 0)
        state += Escape("，找回上次中断时已发布的文章 ") + std::to_string(site.recovered) + Escape(" 篇");
    return state;
}

// The label links to the "site-N" anchor that each site's heading carries further down. The extra
// cell is added only when the report has an extra column, so cells line up with the header. A
// nonzero failure count is marked bad, and an answerMs of -1 (no timed answers) leaves the cell
// empty.
std::string SummaryRow(const RunReport& report, const ReportSite& site)
{
    std::string row = "<tr>" + Cell(std::to_string(site.number), true) + "<td><a href=\"#site-"
        + std::to_string(site.number) + "\">" + Html(site.label) + "</a></td>";
    if (!report.extraColumn.empty())
        row += Cell(site.extraCellHtml);
    row += Cell(std::to_string(site.articleTotal), true) + Cell(std::to_string(site.published), true)
        + Cell(site.failed > 0 ? "<span class=\"bad\">" + std::to_string(site.failed) + "</span>" : "0", true)
        + Cell(site.answerMs >= 0 ? std::to_string(site.answerMs) + " ms" : std::string(), true) + Cell(StateHtml(site))
        + "</tr>\n";
    return row;
}

// Addresses that SafeLink refuses are listed as escaped plain text, never as a link.
std::string AddressItem(const std::string& address)
{
    const std::string utf8 = text::ToUtf8(address);
    if (!SafeLink(utf8))
        return "<li>" + Escape(utf8) + "</li>\n";
    // The whole address as the link's text: a page opened from disk or copied from shows where each article is.
    const std::string escaped = Escape(utf8);
    return "<li><a href=\"" + escaped + "\">" + escaped + "</a></li>\n";
}

// withAnswer is false in the by-reason lists, where the shop's answer is shown once above the
// list, and true in a site's own failure list.
std::string FailureItem(const ReportSite& site, const ReportFailure& failure, bool withAnswer)
{
    std::string item = "<li><a href=\"#site-" + std::to_string(site.number) + "\">" + Html(site.label) + "</a> ";
    item += failure.login ? Escape("登录（三次都失败）") : Escape("文章：") + Html(failure.title);
    if (withAnswer)
        item += "<pre class=\"answer\">"
            + (failure.answerText.empty() ? Escape("（网店没有回答）") : Escape(failure.answerText)) + "</pre>";
    return item + "</li>\n";
}

// A list of items, the first few open (openItems) and the rest in a closed section, which a browser does not lay
// out until it is opened.
std::string FoldedList(const std::vector<std::string>& items, size_t openItems = kOpenItems)
{
    // With openItems 0 there is no open list, and the closed section's summary reads "共 N 项"
    // instead of "其余 N 项". For 25 items and 20 open, 20 show and the summary reads "其余 5 项".
    std::string html;
    if (openItems > 0) {
        html += "<ul>\n";
        for (size_t i = 0; i < items.size() && i < openItems; ++i)
            html += items[i];
        html += "</ul>\n";
    }
    if (items.size() > openItems) {
        html += "<details><summary>" + Escape(openItems > 0 ? "其余 " : "共 ")
            + std::to_string(items.size() - openItems) + Escape(" 项") + "</summary>\n<ul>\n";
        for (size_t i = openItems; i < items.size(); ++i)
            html += items[i];
        html += "</ul>\n</details>\n";
    }
    return html;
}

} // namespace

// Only a failed or incomplete login counts as trouble; kPending does not. The last tie-break on
// the site number keeps the order strict for sorting.
bool ShowsBefore(const ReportSite& a, const ReportSite& b)
{
    const auto trouble = [](const ReportSite& site) {
        return site.login == records::Login::kFailed || site.login == records::Login::kIncomplete ? 1 : 0;
    };
    if (trouble(a) != trouble(b))
        return trouble(a) > trouble(b);
    if (a.failed != b.failed)
        return a.failed > b.failed;
    return a.number < b.number;
}

// The page has three parts: the sorted summary table, the failures grouped by reason, then one
// section per site in list order.
std::string RunReportPage(const RunReport& report)
{
    std::string page = ReportHead(report.title, std::string(kReportStyle) + report.style);
    page += "<h1>" + Escape(report.title) + " " + Html(report.when) + "</h1>\n";
    for (const std::string& note : report.notesHtml)
        page += "<p class=\"note\">" + note + "</p>\n";
    page += "<p>" + Escape("共发布 ") + std::to_string(report.publishedTotal) + Escape(" 篇文章，失败 ")
        + std::to_string(report.failedTotal) + Escape(" 篇，耗时 ") + Html(report.duration)
        + (report.stopped ? Escape("（中途停止）") : std::string()) + "</p>\n";

    // ---- the sites, those in trouble first ----
    std::vector<const ReportSite*> ordered;
    for (const ReportSite& site : report.sites)
        ordered.push_back(&site);
    // Pointers are sorted instead of the sites themselves, so report.sites keeps its list order
    // for the per-site sections below and no entry is copied.
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const ReportSite* a, const ReportSite* b) { return ShowsBefore(*a, *b); });
    std::string head = "<table class=\"summary\">\n<tr><th>#</th><th>" + Escape("站点") + "</th>";
    if (!report.extraColumn.empty())
        head += "<th>" + Escape(report.extraColumn) + "</th>";
    head += "<th>" + Escape("读取文章") + "</th><th>" + Escape("发布成功") + "</th><th>" + Escape("失败") + "</th><th>"
        + Escape("网站答复") + "</th><th>" + Escape("情况") + "</th></tr>\n";
    page += "<h2>" + Escape("一览") + "</h2>\n" + head;
    for (size_t i = 0; i < ordered.size() && i < kOpenSites; ++i)
        page += SummaryRow(report, *ordered[i]);
    page += "</table>\n";
    // Rows past kOpenSites go into a closed section, with the header repeated so the folded table
    // reads on its own.
    if (ordered.size() > kOpenSites) {
        page += "<details><summary>" + Escape("其余 ") + std::to_string(ordered.size() - kOpenSites) + Escape(" 个站点")
            + "</summary>\n" + head;
        for (size_t i = kOpenSites; i < ordered.size(); ++i)
            page += SummaryRow(report, *ordered[i]);
        page += "</table>\n</details>\n";
    }

    // ---- the failures by reason, the reason most met first ----
    std::map<std::string, std::vector<std::pair<const ReportSite*, const ReportFailure*>>> byReason;
    for (const ReportSite& site : report.sites) {
        for (const ReportFailure& failure : site.failures)
            byReason[failure.reason].emplace_back(&site, &failure);
    }
    if (!byReason.empty()) {
        std::vector<const decltype(byReason)::value_type*> reasons;
        for (const auto& entry : byReason)
            reasons.push_back(&entry);
        // Groups are ordered by size, largest first; groups of equal size keep the map's key
        // order. Groups of 3 and 5 failures show the 5 first.
        std::stable_sort(reasons.begin(), reasons.end(),
            [](const auto* a, const auto* b) { return a->second.size() > b->second.size(); });
        page += "<h2>" + Escape("失败原因") + "</h2>\n";
        for (const auto* entry : reasons) {
            page += "<h3><span class=\"reason\">" + (entry->first.empty() ? Escape("（没有原因）") : Html(entry->first))
                + "</span>（" + std::to_string(entry->second.size()) + "）</h3>\n";
            // The shop's answer once per reason: the failures of one reason show the same page.
            const ReportFailure& first = *entry->second.front().second;
            page += "<pre class=\"answer\">"
                + (first.answerText.empty() ? Escape("（网店没有回答）") : Escape(first.answerText)) + "</pre>\n";
            std::vector<std::string> items;
            for (const auto& [site, failure] : entry->second)
                items.push_back(FailureItem(*site, *failure, false));
            page += FoldedList(items);
        }
    }

    // ---- each site ----
    for (const ReportSite& site : report.sites) {
        page += "<h2 id=\"site-" + std::to_string(site.number) + "\">" + std::to_string(site.number) + ". "
            + Html(site.label) + "</h2>\n<p>" + StateHtml(site) + Escape("；发布 ") + std::to_string(site.published)
            + Escape(" 篇，失败 ") + std::to_string(site.failed) + Escape(" 篇") + "</p>\n";
        if (!site.addresses.empty()) {
            page += "<h3>" + Escape("文章地址（") + std::to_string(site.addresses.size()) + Escape(" 个）") + "</h3>\n";
            std::vector<std::string> items;
            for (const std::string& address : site.addresses)
                items.push_back(AddressItem(address));
            // A run of hundreds of sites lists each site's addresses folded: a page of a hundred thousand open
            // links takes a browser seconds to show.
            page += FoldedList(items, report.sites.size() > kOpenSites ? 0 : kOpenItems);
        }
        if (site.addressesUnknown > 0)
            page += "<p class=\"note\">" + Escape("另有 ") + std::to_string(site.addressesUnknown)
                + Escape(" 篇已发布，但网站没有给出地址，文章列表中也没有找到。") + "</p>\n";
        if (!site.failures.empty()) {
            page += "<h3>" + Escape("失败") + "</h3>\n";
            std::vector<std::string> items;
            for (const ReportFailure& failure : site.failures)
                items.push_back(FailureItem(site, failure, true));
            page += FoldedList(items);
            // failures may hold fewer entries than the failed count, and the rest are only
            // counted. With 70 failed and 50 kept, the note reads "另有 20 篇".
            if (site.failed > static_cast<int>(site.failures.size()))
                page += "<p class=\"note\">" + Escape("另有 ")
                    + std::to_string(site.failed - static_cast<int>(site.failures.size()))
                    + Escape(" 篇失败只计数，见日志和失败记录。") + "</p>\n";
        }
        if (!site.pushNote.empty())
            page += "<p class=\"note\">" + Escape("搜索引擎：") + Html(site.pushNote) + "</p>\n";
        // Appended as the caller gave it, with no escaping.
        page += site.extraHtml;
    }
    page += "</body>\n</html>\n";
    return page;
}

// Only sites that are enabled and were started get a row. number stays the site's 1-based list
// position, so numbers skip the sites that were left out. The loop stops at the shorter of the two
// lists, and published comes from the site record's count.
RunReport ReportOfRun(const RunState& run, const RunSummary& summary)
{
    RunReport report;
    report.title = "更新报告";
    report.when = log::FormatTime(0);
    report.notesHtml.push_back(
        Escape("日志、失败记录和文章地址在：") + Html(text::InternalPath(platform::RunOutputDirectory())));
    report.publishedTotal = summary.publishedTotal;
    report.failedTotal = summary.failedTotal;
    report.duration = summary.duration;
    report.stopped = summary.stopped;
    for (size_t i = 0; i < run.sites.sites.size() && i < run.outcomes.size(); ++i) {
        const sites::SiteConfig& site = run.sites.sites[i];
        const SiteOutcome& outcome = run.outcomes[i];
        if (!site.enabled || !outcome.started)
            continue;
        ReportSite entry;
        entry.number = static_cast<int>(i) + 1;
        entry.label = run.Label(entry.number);
        entry.login = outcome.login;
        entry.articleTotal = site.articleTotal;
        entry.published = site.publishedCount;
        entry.failed = outcome.failed;
        entry.recovered = outcome.recovered;
        entry.answerMs = MedianMs(outcome.answerMs);
        entry.addresses = outcome.addresses;
        entry.addressesUnknown = outcome.addressesUnknown;
        entry.failures = outcome.failures;
        entry.pushNote = outcome.pushNote;
        report.sites.push_back(std::move(entry));
    }
    return report;
}

std::filesystem::path WriteReportPage(
    const std::string& page, const std::filesystem::path& folder, std::string_view name)
{
    std::error_code error;
    // If the folder cannot be made, the caller gets an empty path, the same as any other write
    // failure.
    if (!platform::CreatePrivateFolders(folder, error))
        return {};
    // Reports quote shops' answers: no password or key they echoed reaches the page, which is its owner's alone,
    // and their control characters show as text (a page may as well end up on a terminal).
    const std::string bytes = text::EscapeControlCharactersUtf8(text::RedactSecrets(page));
    // Runs that end within one second each keep a page of their own: a name taken gets " (2)", " (3)", ….
    const std::string stem = std::string(name) + " " + log::FormatTime(0, "-");
    // Names are tried up to " (1000)"; when all are taken, the result is an empty path.
    for (int copy = 1; copy <= 1000; ++copy) {
        const std::filesystem::path path = folder
            / text::NativePath(stem + (copy == 1 ? std::string() : " (" + std::to_string(copy) + ")") + ".html");
        // O_EXCL makes an existing name fail with EEXIST rather than be overwritten, which moves
        // on to the next suffix; any other open error gives up. Mode 0600 applies only to a file
        // this call creates.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        size_t written = 0;
        // Loops over partial writes and retries on EINTR; a zero-byte write or any other error
        // ends the loop short.
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        const bool closed = ::close(fd) == 0;
        // A short or unclosed file is removed, and a failure to remove it is ignored through
        // error, so no partial page stays behind under a report name.
        if (written != bytes.size() || !closed) {
            std::filesystem::remove(path, error);
            return {};
        }
        return path;
    }
    return {};
}

} // namespace kc::run
