// A time point of the scheduled task: a time of day ("8:05:00", every day) or a date and a time
// ("2026-12-24 08:05:00", once), and when it matches the clock.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kc::schedule {

// A moment of the local clock, to the second.
struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0; // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The local time of a clock reading.
LocalTime ToLocalTime(std::time_t seconds);

// A point's text read: the time of day, and the date when it has one.
struct ParsedPoint {
    bool dated = false;
    LocalTime when; // year, month and day only when dated
};

// Reads "H:M:S" or "H:M" (one or two digits each) and, before it, an optional date "Y-M-D" (or "Y/M/D")
// and a space. Nothing when the text is no time, or names a time or date that does not exist (25:61:00,
// 2026-02-30).
std::optional<ParsedPoint> ParsePoint(std::string_view text);

// The time of day as "HH:MM:SS", the date as "YYYY-MM-DD".
std::string TimeText(const LocalTime& time);
std::string DateText(const LocalTime& time);

// A daily point matches every day at its second; a dated point at its one second.
bool Matches(const ParsedPoint& point, const LocalTime& now);

} // namespace kc::schedule
