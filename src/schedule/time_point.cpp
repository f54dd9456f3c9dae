// Time points read and matched.
#include "schedule/time_point.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace kc::schedule {
namespace {

// Strips only spaces and tabs at both ends, so " 08:30 " becomes "08:30". Any other whitespace
// stays and later fails the digit check.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The numbers of a text split at sep; nothing when a part is empty, not all digits (a sign included) or too long.
std::optional<std::vector<int>> Numbers(std::string_view text, char sep, size_t mostDigits)
{
    // Parts are taken between separators. A leading, doubled or trailing separator yields an empty
    // part and so no result; for example, "8:30:" fails. With ':' and at most two digits, "12:05"
    // gives {12, 5}.
    std::vector<int> numbers;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(sep, start);
        const std::string_view part
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        int value = 0;
        if (part.empty() || part.size() > mostDigits)
            return std::nullopt;
        // from_chars would take "-1": a time of minus one second exists nowhere on the clock.
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
        }
        // The digit check has already ruled out signs, and at most four digits always fit in an
        // int. This check only confirms the whole part was read.
        const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || ptr != part.data() + part.size())
            return std::nullopt;
        numbers.push_back(value);
        if (end == std::string_view::npos)
            return numbers;
        start = end + 1;
    }
}

int DaysInMonth(int year, int month)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: a year divisible by 100 is a leap year only if it is also divisible by 400,
    // so February of 1900 has 28 days. The caller must pass a month from 1 to 12, because the
    // month indexes kDays.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

LocalTime ToLocalTime(std::time_t seconds)
{
    std::tm local{};
    // POSIX localtime_r converts using the process's time zone. tm_year counts from 1900 and
    // tm_mon from 0, hence the offsets below.
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::optional<ParsedPoint> ParsePoint(std::string_view text)
{
    text = Trim(text);
    ParsedPoint point;
    // The first space separates a date from the time. Text with no space is a time alone, and that
    // undated point matches on every day.
    const size_t space = text.find(' ');
    std::string_view time = text;
    if (space != std::string_view::npos) {
        const std::string_view date = text.substr(0, space);
        time = Trim(text.substr(space + 1));
        // The date splits on '/' if it contains one, otherwise on '-'. A date that mixes the two
        // keeps a '-' inside a part and is rejected.
        auto parts = Numbers(date, date.find('/') != std::string_view::npos ? '/' : '-', 4);
        if (!parts || parts->size() != 3)
            return std::nullopt;
        const int year = (*parts)[0];
        const int month = (*parts)[1];
        const int day = (*parts)[2];
        // Checking the month range first, with short-circuit evaluation, keeps DaysInMonth's index
        // valid.
        if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
            return std::nullopt;
        point.dated = true;
        point.when.year = year;
        point.when.month = month;
        point.when.day = day;
    }
    const auto parts = Numbers(time, ':', 2);
    // Two or three parts of at most two digits each are accepted: "8:30" means 08:30:00.
    if (!parts || parts->size() < 2 || parts->size() > 3)
        return std::nullopt;
    point.when.hour = (*parts)[0];
    point.when.minute = (*parts)[1];
    point.when.second = parts->size() == 3 ? (*parts)[2] : 0;
    if (point.when.hour > 23 || point.when.minute > 59 || point.when.second > 59)
        return std::nullopt;
    return point;
}

std::string TimeText(const LocalTime& time)
{
    char text[16];
    // Fixed two-digit fields; the matcher joins this text with DateText into the per-second stamp
    // it uses to suppress repeat firings.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return text;
}

std::string DateText(const LocalTime& time)
{
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    return text;
}

bool Matches(const ParsedPoint& point, const LocalTime& now)
{
    // A point matches only its exact second. A dated point must also fall on the same day.
    if (point.when.hour != now.hour || point.when.minute != now.minute || point.when.second != now.second)
        return false;
    return !point.dated || (point.when.year == now.year && point.when.month == now.month && point.when.day == now.day);
}

} // namespace kc::schedule
