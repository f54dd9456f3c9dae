// The dry run's report: the run report page (run_report.h) with, per site, the stand-in shop and every article
// it received as the shop holds it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kc::run {

class DryRun;

// The page of a dry run that has ended (UTF-8 bytes). Pictures the stand-ins received are embedded, so the
// page is one file and needs nothing from the network; its content security policy allows no script and
// no load from anywhere.
std::string DryRunReportPage(const DryRun& run);

// Writes the page as "试运行报告 YYYY-MM-DD hh-mm-ss.html" into the dry run's output folder; the path, empty
// when it could not be written.
std::filesystem::path WriteDryRunReport(const DryRun& run);

} // namespace kc::run
