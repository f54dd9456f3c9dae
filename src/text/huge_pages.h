// Large buffers the converters fill at once (a file read whole, a converted text): backed by huge pages where
// the system offers them, since faulting in tens of megabytes page by page costs as much as converting them.
#pragma once

#include <cstddef>

namespace kc::text {

// Asks the system to back the whole pages inside [data, data + size) with huge pages, when size is at least a
// few megabytes and the system knows the request; otherwise, and on any refusal, nothing changes. Call it
// before the memory is first written. The memory stays the caller's, used and freed as before.
void PreferHugePages(void* data, size_t size);

} // namespace kc::text
