// Rendering of the status line of long work.
#include "log/progress_line.h"

#include <cmath>
#include <cstdio>

namespace kc::log {
namespace {

std::string Rate(double perSecond, const std::string& unit)
{
    char text[64];
    if (perSecond >= 1.0)
        std::snprintf(text, sizeof text, "%.1f %s/s", perSecond, unit.c_str());
    else
        std::snprintf(text, sizeof text, "%.1f %s/min", perSecond * 60.0, unit.c_str());
    return text;
}

} // namespace

std::string ShortDuration(double seconds)
{
    if (!(seconds >= 0) || seconds > 1e9)
        return "?";
    const auto whole = static_cast<int64_t>(std::llround(seconds));
    char text[32];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%llds", static_cast<long long>(whole));
    else if (whole < 3600)
        std::snprintf(
            text, sizeof text, "%lldm%02llds", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
    else if (whole < 86400)
        std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(whole / 3600),
            static_cast<long long>(whole % 3600 / 60));
    else
        std::snprintf(text, sizeof text, "%lldd%02lldh", static_cast<long long>(whole / 86400),
            static_cast<long long>(whole % 86400 / 3600));
    return text;
}

std::string RenderProgress(const ProgressCounts& counts, double elapsedSeconds, size_t width)
{
    std::string line = counts.label.empty() ? std::string() : counts.label + ": ";
    line += std::to_string(counts.done);
    if (counts.total > 0)
        line += "/" + std::to_string(counts.total);
    line += " " + counts.unit;
    if (counts.sitesDone >= 0)
        line += " (" + std::to_string(counts.sitesDone) + "/" + std::to_string(counts.sitesTotal) + " sites)";
    if (counts.published >= 0)
        line += ", " + std::to_string(counts.published) + " published";
    if (counts.failures >= 0)
        line += ", " + std::to_string(counts.failures) + " failed";
    // A rate over less than a second says nothing yet.
    if (elapsedSeconds >= 1.0) {
        if (counts.published >= 0)
            line += ", " + Rate(static_cast<double>(counts.published) / elapsedSeconds, "articles");
        else if (counts.done > 0)
            line += ", " + Rate(static_cast<double>(counts.done) / elapsedSeconds, counts.unit);
        if (counts.done > 0 && counts.total > counts.done) {
            const double left
                = elapsedSeconds * static_cast<double>(counts.total - counts.done) / static_cast<double>(counts.done);
            line += ", " + ShortDuration(left) + " left";
        }
    }
    if (width > 3 && line.size() > width)
        line = line.substr(0, width - 3) + "...";
    return line;
}

} // namespace kc::log
