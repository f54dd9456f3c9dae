// Drawing the charts.
#include "run/svg_chart.h"

#include "records/days.h"
#include "run/report_html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kc::run {
namespace {

// Whole values print without decimals and the rest with one, so 3 gives "3" and 2.5 gives "2.5";
// the 1e-9 tolerance keeps 2.9999999999 from printing as "3.0".
std::string Number(double value)
{
    char text[32];
    if (std::fabs(value - std::round(value)) < 1e-9)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Coordinates always carry one decimal, which keeps the SVG text short.
std::string Coordinate(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// "12-13" of a day, the year left out: the axis is about weeks and months.
std::string ShortDate(int day)
{
    return records::DayText(day).substr(5);
}

std::string SvgOpen(int width, int height, std::string_view utf8Title)
{
    // The viewBox matches width and height, so every coordinate below is in pixels. The title is
    // escaped into both aria-label and <title>.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" + std::to_string(width) + "\" height=\""
        + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height)
        + "\" role=\"img\" aria-label=\"" + Escape(utf8Title) + "\">\n<title>" + Escape(utf8Title) + "</title>\n";
}

} // namespace

double NiceCeiling(double max)
{
    // The negated test also sends NaN to 1.
    if (!(max > 1))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(max)));
    // Example: max 37 gives power 10, and the first step with step·10 ≥ 37 is 5, so 50. Max 250
    // gives power 100 and 2.5·100 = 250. The 1e-9 tolerance keeps a sum that lands just above a
    // step from jumping to the next one.
    for (const double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (step * power >= max - 1e-9)
            return step * power;
    }
    return 10 * power;
}

std::string DayBarsSvg(const std::vector<int>& days, const std::vector<ChartSeries>& series, std::string_view utf8Title,
    std::string_view utf8Unit, int width, int height)
{
    const double left = 56;
    const double right = 12;
    const double top = 34;
    // The legend row below the dates is reserved only when there are several series.
    const double legendHeight = series.size() > 1 ? 22 : 0;
    const double bottom = 30 + legendHeight;
    const double plotWidth = width - left - right;
    const double plotHeight = height - top - bottom;

    std::string svg = SvgOpen(width, height, utf8Title);
    svg += "<text x=\"" + Coordinate(left) + "\" y=\"20\" class=\"caption\">" + Escape(utf8Title) + "</text>\n";
    double max = 0;
    // The scale must hold the tallest stack, so max is taken over each day's sum of all series. A
    // series shorter than days counts as 0 on the missing days.
    for (size_t d = 0; d < days.size(); ++d) {
        double sum = 0;
        for (const ChartSeries& one : series)
            sum += d < one.values.size() ? one.values[d] : 0;
        max = std::max(max, sum);
    }
    if (days.empty() || max <= 0) {
        svg += "<text x=\"" + Coordinate(left + plotWidth / 2) + "\" y=\"" + Coordinate(top + plotHeight / 2)
            + "\" text-anchor=\"middle\" class=\"empty\">" + Escape("这段时间没有数据") + "</text>\n</svg>\n";
        return svg;
    }
    const double scale = NiceCeiling(max);
    // Grid lines at whole values of the rounded scale: five, four or two steps, whichever divides it.
    int steps = 1;
    // Example: scale 50 gives 10 per step, so 5 steps. Scale 4 fails 5 (0.8) and passes 4. Scale
    // 2.5 fails all three candidates (0.5, 0.625, 1.25) and keeps one step, so only 0 and 2.5 are
    // labelled.
    for (const int candidate : {5, 4, 2}) {
        const double each = scale / candidate;
        if (each >= 1 && std::fabs(each - std::round(each)) < 1e-9) {
            steps = candidate;
            break;
        }
    }
    for (int step = 0; step <= steps; ++step) {
        const double value = scale * step / steps;
        // SVG y grows downward, so step 0 is the bottom axis and the top line is the full scale.
        const double y = top + plotHeight - plotHeight * step / steps;
        svg += "<line x1=\"" + Coordinate(left) + "\" y1=\"" + Coordinate(y) + "\" x2=\"" + Coordinate(left + plotWidth)
            + "\" y2=\"" + Coordinate(y) + "\" class=\"" + (step == 0 ? "axis" : "grid") + "\"/>\n";
        svg += "<text x=\"" + Coordinate(left - 6) + "\" y=\"" + Coordinate(y + 4)
            + "\" text-anchor=\"end\" class=\"tick\">" + Number(value) + "</text>\n";
    }
    // The unit stands upright above the axis's top value: Chinese turned sideways is hard to read.
    svg += "<text x=\"" + Coordinate(left - 6) + "\" y=\"" + Coordinate(top - 8)
        + "\" class=\"tick unit\" text-anchor=\"end\">" + Escape(utf8Unit) + "</text>\n";

    // Each day gets an equal slot, and its bar fills three quarters of it, centred and at least 1
    // pixel wide. With the default 920 width the plot is 852, so 30 days give slots of 28.4 and
    // bars of 21.3.
    const double slot = plotWidth / static_cast<double>(days.size());
    const double bar = std::max(1.0, slot * 0.75);
    for (size_t d = 0; d < days.size(); ++d) {
        double base = top + plotHeight;
        const double x = left + slot * static_cast<double>(d) + (slot - bar) / 2;
        // One tooltip lists every series with a positive value that day, and each segment of the
        // day's stack shows it.
        std::string tip = records::DayText(days[d]);
        for (const ChartSeries& one : series) {
            const double value = d < one.values.size() ? one.values[d] : 0;
            if (value <= 0)
                continue;
            tip += "  " + one.name + " " + Number(value);
        }
        for (const ChartSeries& one : series) {
            const double value = d < one.values.size() ? one.values[d] : 0;
            if (value <= 0)
                continue;
            // Segments stack upward from the axis in series order: base drops by each height. Zero
            // and negative values draw nothing and leave base where it was.
            const double h = plotHeight * value / scale;
            base -= h;
            svg += "<rect x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(base) + "\" width=\"" + Coordinate(bar)
                + "\" height=\"" + Coordinate(h) + "\" fill=\"" + Escape(one.color) + "\"><title>" + Escape(tip)
                + "</title></rect>\n";
        }
    }
    // Dates under the bars, as many as fit without touching (about 44 pixels each).
    const size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil(44.0 / slot)));
    // With 28.4-pixel slots, every = ceil(44 / 28.4) = 2, so every second date is written.
    for (size_t d = 0; d < days.size(); d += every) {
        const double x = left + slot * (static_cast<double>(d) + 0.5);
        svg += "<text x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(top + plotHeight + 16)
            + "\" text-anchor=\"middle\" class=\"tick\">" + ShortDate(days[d]) + "</text>\n";
    }
    if (series.size() > 1) {
        double x = left;
        const double y = height - 8;
        for (const ChartSeries& one : series) {
            svg += "<rect x=\"" + Coordinate(x) + "\" y=\"" + Coordinate(y - 10)
                + "\" width=\"10\" height=\"10\" fill=\"" + Escape(one.color) + "\"/>\n<text x=\"" + Coordinate(x + 14)
                + "\" y=\"" + Coordinate(y) + "\" class=\"legend\">" + Escape(one.name) + "</text>\n";
            // The next legend entry is placed by an estimate from the name's byte length, capped
            // at 24: a 6-byte name moves x by 28 + 13·5 = 93.
            x += 28 + 13.0 * static_cast<double>(std::min<size_t>(one.name.size() / 2 + 2, 24));
        }
    }
    svg += "</svg>\n";
    return svg;
}

std::string SparklineSvg(const std::vector<double>& values, int width, int height)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"spark\" width=\"" + std::to_string(width)
        + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " "
        + std::to_string(height) + "\">";
    if (values.empty())
        return svg + "</svg>";
    // The top is at least 1, so values all below 1 do not fill the height. Negative values are
    // clamped to the bottom edge.
    const double max = std::max(1.0, *std::max_element(values.begin(), values.end()));
    // With one value the step is 0 and the single point sits at x = 2. Two pixels are kept clear
    // on every side so the line and the dot are not clipped.
    const double step = values.size() > 1 ? (width - 4.0) / static_cast<double>(values.size() - 1) : 0;
    std::string points;
    double lastX = 2;
    double lastY = height - 2.0;
    for (size_t i = 0; i < values.size(); ++i) {
        lastX = 2 + step * static_cast<double>(i);
        lastY = height - 2 - (height - 4) * std::max(0.0, values[i]) / max;
        points += (i ? " " : "") + Coordinate(lastX) + "," + Coordinate(lastY);
    }
    svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#4a7ebb\" stroke-width=\"1.5\"/>";
    // lastX and lastY end on the final value, which the dot marks.
    svg += "<circle cx=\"" + Coordinate(lastX) + "\" cy=\"" + Coordinate(lastY) + "\" r=\"2\" fill=\"#4a7ebb\"/>";
    return svg + "</svg>";
}

std::string HorizontalBarsSvg(const std::vector<std::string>& labels, const std::vector<double>& values,
    std::string_view utf8Title, std::string_view utf8Unit, int width)
{
    const double row = 20;
    const double top = 30;
    const double labelWidth = 300;
    // The height grows 20 pixels per label, with at least one row even when there are no labels: 5
    // labels give 30 + 100 + 10 = 140.
    const int height = static_cast<int>(top + row * static_cast<double>(std::max<size_t>(labels.size(), 1)) + 10);
    std::string svg = SvgOpen(width, height, utf8Title);
    svg += "<text x=\"0\" y=\"18\" class=\"caption\">" + Escape(utf8Title) + "</text>\n";
    double max = 0;
    for (const double value : values)
        max = std::max(max, value);
    if (labels.empty() || max <= 0) {
        svg += "<text x=\"0\" y=\"" + Coordinate(top + 14) + "\" class=\"empty\">" + Escape("这段时间没有数据")
            + "</text>\n</svg>\n";
        return svg;
    }
    // The bars get what is left after the 300-pixel label column and 90 pixels for the value text
    // at the bar's end.
    const double plot = width - labelWidth - 90;
    for (size_t i = 0; i < labels.size() && i < values.size(); ++i) {
        const double y = top + row * static_cast<double>(i);
        // Bars scale to the largest value itself, not a rounded scale, and keep at least 1 pixel.
        // Rows stop at the shorter of labels and values.
        const double w = std::max(1.0, plot * values[i] / max);
        svg += "<text x=\"" + Coordinate(labelWidth - 8) + "\" y=\"" + Coordinate(y + 13)
            + "\" text-anchor=\"end\" class=\"tick\">" + Escape(labels[i]) + "</text>\n";
        svg += "<rect x=\"" + Coordinate(labelWidth) + "\" y=\"" + Coordinate(y + 3) + "\" width=\"" + Coordinate(w)
            + "\" height=\"" + Coordinate(row - 6) + "\" fill=\"#d08c3a\"/>\n";
        svg += "<text x=\"" + Coordinate(labelWidth + w + 6) + "\" y=\"" + Coordinate(y + 13) + "\" class=\"tick\">"
            + Number(values[i]) + " " + Escape(utf8Unit) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace kc::run
