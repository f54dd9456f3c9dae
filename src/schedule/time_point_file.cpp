// Reading and writing the time point file.
#include "schedule/time_point_file.h"

#include "config/atomic_file.h"
#include "config/settings_check.h"
#include "platform/private_files.h"
#include "platform/run_directory.h"
#include "text/literal.h"
#include "text/native_path.h"
#include "text/number_text.h"
#include "text/text_encoding.h"
#include "text/user_text.h"

namespace kc::schedule {

// The file name is internal text, so NativePath turns it into the platform's path form before it
// is joined to the run directory.
std::filesystem::path TimePointFilePath()
{
    return platform::RunDirectory() / text::NativePath(KC_TEXT("时间点.计划任务"));
}

std::vector<TimePoint> LoadTimePoints(const std::filesystem::path& path)
{
    std::vector<TimePoint> points;
    std::string bytes;
    // Any result but a full read, including a missing file or one above the 16 MB cap, leaves the
    // list empty.
    if (text::ReadRegularFile(text::InternalPath(path), bytes, 16u << 20) != text::RegularFile::kRead)
        return points;
    // Edited by hand it may be saved in UTF-8 as well as in the system's GBK.
    const std::string content = text::ReadUserText(bytes);
    size_t start = 0;
    // The loop runs one past the last byte so a final line without a break is still taken; CR, LF
    // and CR LF each end one line, so "a\r\n\r\nb" gives "a", a skipped empty line, then "b".
    for (size_t pos = 0; pos <= content.size(); ++pos) {
        if (pos < content.size() && content[pos] != '\r' && content[pos] != '\n')
            continue;
        const std::string_view line = std::string_view(content).substr(start, pos - start);
        if (pos + 1 < content.size() && content[pos] == '\r' && content[pos + 1] == '\n')
            ++pos;
        start = pos + 1;
        if (line.empty())
            continue;
        TimePoint point;
        // The text runs up to the first "||", the value is the leading number of the second field,
        // and the third field is everything after the second "||": anything there but "假" leaves
        // the point checked, and a line without "||" keeps value 0 and checked.
        const size_t first = line.find("||");
        point.text = std::string(line.substr(0, first));
        if (first != std::string_view::npos) {
            const std::string_view rest = line.substr(first + 2);
            const size_t second = rest.find("||");
            point.value = text::LeadingInt(rest.substr(0, second));
            if (second != std::string_view::npos)
                point.checked = rest.substr(second + 2) != KC_TEXT("假");
        }
        points.push_back(std::move(point));
    }
    return points;
}

std::string TimePointFileProblem(const std::filesystem::path& path)
{
    constexpr size_t kMostBytes = 16u << 20;
    std::string bytes;
    switch (text::ReadRegularFile(text::InternalPath(path), bytes, kMostBytes)) {
    case text::RegularFile::kRead:
        break;
    case text::RegularFile::kTooLarge:
        return "is larger than 16 MB";
    case text::RegularFile::kNotRegular:
        return "is no regular file";
    default:
        return {}; // a missing file holds no points, and is fine
    }
    // FF FE and FE FF are the UTF-16 byte order marks, little- and big-endian; testing them before
    // the binary scan gives such a file its own message.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return "is in UTF-16, which it is never saved in";
    if (const size_t line = config::BinaryDataLine(bytes))
        return "holds binary data (line " + std::to_string(line) + ")";
    return {};
}

bool SaveTimePoints(const std::filesystem::path& path, const std::vector<TimePoint>& points)
{
    std::string bytes;
    for (const TimePoint& point : points) {
        // Each point becomes a line that LoadTimePoints reads back field for field: an unchecked
        // point "8:05" with value 0 becomes "8:05||0||假" and CR LF. No points write an empty file.
        bytes += point.text + "||" + std::to_string(point.value) + "||"
            + (point.checked ? KC_TEXT("真") : KC_TEXT("假")) + "\r\n";
    }
    // Beside the settings, in the run directory: its owner's alone.
    return config::WriteFileAtomically(path, bytes, nullptr, true, platform::kPrivateFileMode);
}

} // namespace kc::schedule
