// The dry run's report: one HTML page, without scripts, showing per site what its stand-in shop received,
// the failures with the shop's answers, and a summary table.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kc::run {

class DryRun;

// A body as the page shows it (UTF-8 in and out): only plain formatting elements and their harmless
// attributes stay; scripts, styles, frames, forms, event and style attributes, comments and any link that
// is not http, https or mailto go; script-like elements go with their content; tags are balanced, so a body
// cannot close the page's own elements. imageSource gives the src an image may keep (a data: address of a
// picture the shop holds); an empty answer shows the image as its address in text, so opening the page
// fetches nothing.
std::string SafeBodyHtml(std::string_view body, const std::function<std::string(std::string_view src)>& imageSource);

// The page of a dry run that has ended (UTF-8 bytes). Pictures the stand-ins received are embedded, so the
// page is one file and needs nothing from the network; its content security policy allows no script and
// no load from anywhere.
std::string DryRunReportPage(const DryRun& run);

// Writes the page as "试运行报告 YYYY-MM-DD hh-mm-ss.html" into the dry run's output folder; the path, empty
// when it could not be written.
std::filesystem::path WriteDryRunReport(const DryRun& run);

} // namespace kc::run
