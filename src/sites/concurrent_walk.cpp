// The threads share one counter of the next index; nothing else is shared.
#include "sites/concurrent_walk.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kc::sites {

void ForEachConcurrently(size_t count, int workers, const std::function<void(size_t index)>& work)
{
    std::atomic<size_t> next{0};
    const auto drain = [&] {
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    const size_t threads = std::min(count, static_cast<size_t>(std::max(workers, 1)));
    if (threads <= 1) {
        drain();
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (size_t t = 0; t < threads; ++t)
        pool.emplace_back(drain);
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace kc::sites
