// The report page of a run, a real one or a dry run: one HTML file without scripts that shows the totals, the
// sites in trouble first, the failures grouped by reason with the shop's own words, and every published address.
#pragma once

#include "records/history.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kc::run {

struct RunState;
struct RunSummary;
struct ReportFailure;

struct ReportSite {
    int number = 0;
    std::string label; // internal text
    records::Login login = records::Login::kPending;
    std::string stateHtml; // the state cell when the caller has its own words for it (a dry run's left-out site)
    int articleTotal = 0;
    int published = 0;
    int failed = 0;
    int recovered = 0; // articles of an interrupted run found in the shop
    int64_t answerMs = -1;
    std::vector<std::string> addresses; // internal text
    int addressesUnknown = 0; // published articles whose address could not be learned
    std::vector<ReportFailure> failures;
    std::string pushNote; // internal text: the sitemap and the search engines told
    std::string extraCellHtml; // the extra column's cell (a dry run's stand-in shop)
    std::string extraHtml; // shown at the end of the site's section (a dry run's received articles)
};

struct RunReport {
    std::string title; // UTF-8: "更新报告", "试运行报告"
    std::string when; // internal text: the date and time of the report
    std::vector<std::string> notesHtml; // paragraphs under the title, as HTML
    int publishedTotal = 0;
    int failedTotal = 0;
    std::string duration; // internal text
    bool stopped = false;
    std::string extraColumn; // UTF-8 caption of a column of the caller's; empty: none
    std::vector<ReportSite> sites; // the sites of the run in list order
    std::string style; // more style rules for the caller's HTML
};

// Sites in trouble first: a failed login, then more failures, then list order.
bool ShowsBefore(const ReportSite& a, const ReportSite& b);

// The page (UTF-8). Long lists (sites past a few hundred, failures of one reason, a site's many addresses)
// fold into closed sections, so a report of thousands of sites opens at once.
std::string RunReportPage(const RunReport& report);

// The report of a real run that has ended, from what its sites came to.
RunReport ReportOfRun(const RunState& run, const RunSummary& summary);

// Writes the page as name + " YYYY-MM-DD hh-mm-ss.html" into folder (made when missing), readable by the user
// alone; a page of the same second keeps its own file (" (2)" before the extension). The path, empty when it
// could not be written.
std::filesystem::path WriteReportPage(
    const std::string& page, const std::filesystem::path& folder, std::string_view name);

} // namespace kc::run
