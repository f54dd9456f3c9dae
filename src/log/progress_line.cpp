// Rendering of the status line of long work.
#include "log/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kc::log {
namespace {

// Below one unit a second the rate reads per minute, so 0.2 a second shows as "每分钟 12.0 篇" instead
// of "每秒 0.2 篇".
std::string Rate(double perSecond, const std::string& unit)
{
    char text[96];
    if (perSecond >= 1.0)
        std::snprintf(text, sizeof text, "每秒 %.1f %s", perSecond, unit.c_str());
    else
        std::snprintf(text, sizeof text, "每分钟 %.1f %s", perSecond * 60.0, unit.c_str());
    return text;
}

// Columns a UTF-8 character takes on a terminal: the three- and four-byte ones the line holds (Chinese
// characters and full-width punctuation) take two.
size_t Columns(unsigned char lead)
{
    // Only lead bytes reach this, since the walks step by SequenceLength, so two-byte characters
    // and stray bytes count one column.
    return lead >= 0xE0 ? 2 : 1;
}

size_t SequenceLength(unsigned char lead)
{
    // A byte that leads no sequence (0x80–0xBF, or plain ASCII) counts as one byte, so a broken
    // sequence still moves the walk forward.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The line cut to width columns with "..." at the end, never inside a character.
std::string CutToColumns(const std::string& line, size_t width)
{
    size_t columns = 0;
    for (size_t at = 0; at < line.size(); at += SequenceLength(static_cast<unsigned char>(line[at])))
        columns += Columns(static_cast<unsigned char>(line[at]));
    if (columns <= width)
        return line;
    std::string cut;
    columns = 0;
    for (size_t at = 0; at < line.size();) {
        const auto lead = static_cast<unsigned char>(line[at]);
        // A sequence cut short at the end of the line is taken as the bytes that remain, so append
        // never reads past the string.
        const size_t length = std::min(SequenceLength(lead), line.size() - at);
        // Three columns stay free for "...": with width 10, three Chinese characters (6 columns)
        // are kept, a fourth would reach 8 > 7, and the result "xxx..." takes 9.
        if (columns + Columns(lead) > width - 3)
            break;
        cut.append(line, at, length);
        columns += Columns(lead);
        at += length;
    }
    return cut + "...";
}

} // namespace

std::string ShortDuration(double seconds)
{
    // The negated test also turns NaN down, and the upper bound keeps llround within int64_t.
    if (!(seconds >= 0) || seconds > 1e9)
        return "?";
    // Rounding first keeps the units consistent: 59.6 becomes 60 and reads "1分00秒", not "60秒".
    const auto whole = static_cast<int64_t>(std::llround(seconds));
    char text[32];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%lld秒", static_cast<long long>(whole));
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%lld分%02lld秒", static_cast<long long>(whole / 60),
            static_cast<long long>(whole % 60));
    else if (whole < 86400)
        std::snprintf(text, sizeof text, "%lld小时%02lld分", static_cast<long long>(whole / 3600),
            static_cast<long long>(whole % 3600 / 60));
    else
        std::snprintf(text, sizeof text, "%lld天%02lld小时", static_cast<long long>(whole / 86400),
            static_cast<long long>(whole % 86400 / 3600));
    return text;
}

std::string RenderProgress(const ProgressCounts& counts, double elapsedSeconds, size_t width)
{
    std::string line = counts.label.empty() ? std::string() : counts.label + "：";
    line += std::to_string(counts.done);
    // total 0 means the total is unknown, so only the count done is shown.
    if (counts.total > 0)
        line += "/" + std::to_string(counts.total);
    line += " " + counts.unit;
    if (counts.sitesDone >= 0)
        line += "（" + std::to_string(counts.sitesDone) + "/" + std::to_string(counts.sitesTotal) + " 个站点）";
    if (counts.published >= 0)
        line += "，已发布 " + std::to_string(counts.published) + " 篇";
    if (counts.failures >= 0)
        line += "，失败 " + std::to_string(counts.failures) + " 个";
    // A rate over less than a second says nothing yet.
    if (elapsedSeconds >= 1.0) {
        // With published shown, the rate counts articles rather than units.
        if (counts.published >= 0)
            line += "，" + Rate(static_cast<double>(counts.published) / elapsedSeconds, "篇");
        else if (counts.done > 0)
            line += "，" + Rate(static_cast<double>(counts.done) / elapsedSeconds, counts.unit);
        if (counts.done > 0 && counts.total > counts.done) {
            // The time left assumes the average pace so far: 40 s for 4 of 10 gives 40 × 6 / 4 =
            // 60 s, "1分00秒". Requiring done > 0 avoids a division by zero.
            const double left
                = elapsedSeconds * static_cast<double>(counts.total - counts.done) / static_cast<double>(counts.done);
            line += "，还需 " + ShortDuration(left);
        }
    }
    // The default width 0, like any width up to 3, leaves the line uncut, since no text would fit
    // beside "...".
    if (width > 3)
        line = CutToColumns(line, width);
    return line;
}

} // namespace kc::log
