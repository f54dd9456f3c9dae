// Moments and calendar days as the run database keeps them: milliseconds since 1970, and local days
// counted from 1970-01-01 (the key of the daily totals).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kc::records {

// Milliseconds since 1970 now.
int64_t NowMs();

// The local calendar day of a moment, as days since 1970-01-01: the key of the daily totals.
int LocalDay(int64_t ms);
// A day as "2026-12-13".
std::string DayText(int day);
// The day a text "2026-12-13" names, or nothing when it names none (2026-02-30, trailing characters).
std::optional<int> DayOfText(const std::string& text);
// A moment in local time as "2026-12-13 08:30:00"; empty for none (0).
std::string MomentText(int64_t ms);

} // namespace kc::records
