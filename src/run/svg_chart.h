// Charts drawn as inline SVG by the program itself, for report pages that load nothing: bars per day (stacked
// when there are several series), small trend lines, and horizontal bars.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kc::run {

struct ChartSeries {
    std::string name; // UTF-8, shown in the legend
    std::string color; // a CSS colour ("#4a7ebb")
    std::vector<double> values; // one per day of the chart
};

// Bars per day: the days (LocalDay numbers) on the x axis with their dates, the values on the y axis with a
// rounded scale and grid lines, the series stacked in order with a legend when there are several. An empty
// chart says so.
std::string DayBarsSvg(const std::vector<int>& days, const std::vector<ChartSeries>& series, std::string_view utf8Title,
    std::string_view utf8Unit, int width = 920, int height = 260);

// A small line of values with its last point marked, for a table cell.
std::string SparklineSvg(const std::vector<double>& values, int width = 120, int height = 24);

// One horizontal bar per label (UTF-8), longest first as given, with the value and unit at its end.
std::string HorizontalBarsSvg(const std::vector<std::string>& labels, const std::vector<double>& values,
    std::string_view utf8Title, std::string_view utf8Unit, int width = 920);

// The top of a scale that holds max: 1, 2, 2.5 or 5 times a power of ten (at least 1).
double NiceCeiling(double max);

} // namespace kc::run
