// The time point file "时间点.计划任务" of the run directory: one line per point in list order,
// text + "||" + its value (0) + "||" + "真" or "假" (checked or not), CR LF, in the system's text.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kc::schedule {

struct TimePoint {
    std::string text; // internal text, as typed
    int value = 0;
    bool checked = true;
    friend bool operator==(const TimePoint&, const TimePoint&) = default;
};

// The file beside the settings.
std::filesystem::path TimePointFilePath();

// The points of a file; a missing or unreadable file gives none. Empty lines are skipped; a line with fewer
// than three fields is checked. A file in UTF-8 is read as well.
std::vector<TimePoint> LoadTimePoints(const std::filesystem::path& path);
// What makes a time point file unusable, in one English line without the path (empty when it is fine, or
// missing): binary data (config::BinaryDataLine), UTF-16, more than 16 MB. Lines that name no time are points
// that never come, not damage.
std::string TimePointFileProblem(const std::filesystem::path& path);
// Replaces the file (a temporary file renamed over it, so a crash leaves the old list or the new one).
bool SaveTimePoints(const std::filesystem::path& path, const std::vector<TimePoint>& points);

} // namespace kc::schedule
