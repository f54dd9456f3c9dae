// The catching-up matcher and the task's clock.
#include "schedule/schedule_matcher.h"

#include "schedule/time_point.h"

#include <algorithm>
#include <atomic>

namespace kc::schedule {
namespace {

std::atomic<std::time_t (*)()> g_clock{nullptr};

} // namespace

std::vector<size_t> ScheduleMatcher::Due(const std::vector<TimePoint>& points, std::time_t now)
{
    std::time_t from = now;
    if (m_last && now > *m_last)
        from = std::max(*m_last + 1, now - kMostCatchUpSeconds);
    else if (m_last && now == *m_last)
        from = now + 1; // this second was looked at already
    // A clock set back starts again from now; the fired seconds below keep a point from firing twice.
    m_last = now;

    std::vector<std::optional<ParsedPoint>> parsed;
    parsed.reserve(points.size());
    for (const TimePoint& point : points)
        parsed.push_back(point.checked ? ParsePoint(point.text) : std::nullopt);

    std::vector<size_t> due;
    for (std::time_t second = from; second <= now; ++second) {
        const LocalTime local = ToLocalTime(second);
        const std::string stamp = DateText(local) + " " + TimeText(local);
        for (size_t k = 0; k < points.size(); ++k) {
            if (!parsed[k] || !Matches(*parsed[k], local))
                continue;
            std::string& fired = m_firedAt[points[k].text];
            if (fired == stamp)
                continue;
            fired = stamp;
            if (std::find(due.begin(), due.end(), k) == due.end())
                due.push_back(k);
        }
    }
    std::sort(due.begin(), due.end());
    return due;
}

std::time_t ScheduleNow()
{
    const auto clock = g_clock.load();
    return clock ? clock() : std::time(nullptr);
}

void SetScheduleClock(std::time_t (*clock)())
{
    g_clock.store(clock);
}

} // namespace kc::schedule
