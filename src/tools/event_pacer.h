// Lets window events run during long work on the window thread at a coarse grain.
#pragma once

#include "platform/event_pump.h"

#include <chrono>

namespace kc::tools {

// Tick() once per item of work: pending window events run when at least the interval has passed since they
// last did (the clock is read only every few items), so a stop click arrives within a fraction of a second
// without an event round per item. Off the window thread the pump does nothing.
class EventPacer {
public:
    explicit EventPacer(std::chrono::milliseconds interval = std::chrono::milliseconds(20), unsigned every = 64)
        : m_interval(interval)
        , m_every(every == 0 ? 1 : every)
    {
    }

    void Tick()
    {
        if (++m_count % m_every != 0)
            return;
        if (std::chrono::steady_clock::now() - m_last >= m_interval)
            Pump();
    }

    // Lets events run now.
    void Pump()
    {
        platform::PumpEvents();
        m_last = std::chrono::steady_clock::now();
    }

private:
    std::chrono::milliseconds m_interval;
    unsigned m_every;
    unsigned m_count = 0;
    std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
};

} // namespace kc::tools
