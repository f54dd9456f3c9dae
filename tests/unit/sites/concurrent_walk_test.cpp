// The walk over many sites: every index once, never more threads at work than asked for.
#include "sites/concurrent_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(ForEachConcurrently, EveryIndexOnceWithinTheLimit)
{
    const struct {
        size_t count;
        int workers;
    } cases[] = {{0, 4}, {1, 4}, {7, 1}, {40, 3}, {5, 64}, {6, 0}};
    for (const auto& c : cases) {
        std::mutex mutex;
        std::vector<int> seen(c.count, 0);
        std::atomic<int> inFlight{0};
        std::atomic<int> most{0};
        kc::sites::ForEachConcurrently(c.count, c.workers, [&](size_t i) {
            const int now = ++inFlight;
            for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) { }
            // Long enough for the other threads to start their own work meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            {
                const std::lock_guard lock(mutex);
                ++seen[i];
            }
            --inFlight;
        });
        EXPECT_EQ(seen, std::vector<int>(c.count, 1)) << c.count << " on " << c.workers;
        EXPECT_LE(most.load(), std::max(c.workers, 1)) << c.count << " on " << c.workers;
    }
}

} // namespace
