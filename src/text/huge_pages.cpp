// Huge pages for large buffers, through madvise where the system has it.
#include "text/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kc::text {

void PreferHugePages(void* data, size_t size)
{
#ifdef MADV_HUGEPAGE
    // Below this the faults cost little, and a huge page might hold more than the buffer needs.
    constexpr size_t kWorthIt = size_t{4} << 20;
    if (data == nullptr || size < kWorthIt)
        return;
    static const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (start + size) & ~(pageSize - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
    (void)data;
    (void)size;
#endif
}

} // namespace kc::text
