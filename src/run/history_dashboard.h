// The history dashboard: one HTML page of the run database's history, with charts the program draws itself
// (articles per day, failures per day by reason, the shops' answer times, each site's trend) and the sites in
// trouble at the top.
#pragma once

#include <filesystem>
#include <string>

namespace kc::records {
class RunDatabase;
} // namespace kc::records

namespace kc::run {

struct DashboardPeriod {
    int fromDay = 0; // LocalDay, both included
    int toDay = 0;
    int today = 0; // the day the trouble rules are judged on
};

// The page (UTF-8). runDirectory (internal text) is named on it; nothing on it loads or runs anything.
std::string HistoryDashboardPage(
    records::RunDatabase& database, const DashboardPeriod& period, const std::string& runDirectory, int retentionDays);

// Writes the dashboard of the last days (today included) of home's run database as "运行历史 <time>.html" into
// home's "更新报告" folder: the page's path, or empty with problem saying why in one line (no run database yet,
// one that cannot be opened, a folder that cannot be written).
std::filesystem::path WriteHistoryDashboard(const std::filesystem::path& home, int days, std::string& problem);
// The same over a database already open.
std::filesystem::path WriteHistoryDashboard(records::RunDatabase& database, const std::filesystem::path& home,
    const DashboardPeriod& period, std::string& problem);

} // namespace kc::run
