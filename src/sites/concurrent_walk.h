// Work on many sites at once: a fixed number of threads take the sites one after another.
#pragma once

#include <cstddef>
#include <functional>

namespace kc::sites {

// Calls work(i) for every i below count on at most `workers` threads at once (at least one), each i exactly
// once, in rising order of start; returns when every call has returned. work must only touch what belongs
// to its i (one site record and its client).
void ForEachConcurrently(size_t count, int workers, const std::function<void(size_t index)>& work);

} // namespace kc::sites
