// Which time points are due at a tick of the scheduled task. A tick looks at every second since the last
// one, so a tick that comes late (a busy window, a machine that slept for a moment) still finds its point,
// and a point never fires twice in the same second of the same day, even when the clock is set back.
#pragma once

#include "schedule/time_point_file.h"

#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kc::schedule {

class ScheduleMatcher {
public:
    // Seconds a late tick looks back at most: a point missed by a longer sleep is not caught up.
    static constexpr std::time_t kMostCatchUpSeconds = 300;

    // The indexes of the checked points due in the seconds after the last call up to now (the first call
    // looks at now alone), in list order, each once.
    std::vector<size_t> Due(const std::vector<TimePoint>& points, std::time_t now);

private:
    std::optional<std::time_t> m_last;
    std::map<std::string, std::string> m_firedAt; // point text → the local second it last fired at
};

// The clock the scheduled task reads: the system's, or a test's.
std::time_t ScheduleNow();
void SetScheduleClock(std::time_t (*clock)());

} // namespace kc::schedule
