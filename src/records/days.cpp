// Moments and calendar days.
#include "records/days.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace kc::records {

int64_t NowMs()
{
    // system_clock counts from 1970-01-01 UTC, so this is Unix time in milliseconds.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int LocalDay(int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    const std::chrono::year_month_day date{std::chrono::year(parts.tm_year + 1900),
        std::chrono::month(static_cast<unsigned>(parts.tm_mon + 1)),
        std::chrono::day(static_cast<unsigned>(parts.tm_mday))};
    // The local date is re-counted as days from 1970-01-01, so the key follows the local calendar,
    // not UTC: any moment on local 1970-01-02 gives 1.
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string DayText(int day)
{
    // Inverse of LocalDay's count: day 0 gives "1970-01-01", day 1 "1970-01-02".
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::optional<int> DayOfText(const std::string& text)
{
    int year = 0;
    unsigned month = 0;
    unsigned day = 0;
    char end = 0;
    // The trailing %c makes extra characters fail: "2026-12-13x" converts 4 fields and is
    // rejected; exactly 3 means the text ends after the day.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &end) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Rejects impossible dates such as 2026-02-30 or month 13.
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string MomentText(int64_t ms)
{
    // Zero and negative values both mean no moment.
    if (ms <= 0)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

} // namespace kc::records
