#include "metering/runtime/accounting.h"

#include "metering/runtime/export.h"

#include <talvex/module.h>

// The counters start at 0 when the module is loaded and are only ever changed here, by relaxed
// atomic read-modify-write operations: they are shared by every thread that runs module code.
extern "C" {
TALVEX_EXPORT constinit std::int64_t __curr_memory_usage = 0;
TALVEX_EXPORT constinit std::int64_t __max_memory_usage = 0;
TALVEX_EXPORT constinit std::int64_t __total_memory_usage = 0;
}

namespace vek::metering {
namespace {

// Raise the peak to `candidate` if it is greater (signed), retrying until the store succeeds.
void raise_peak(std::int64_t candidate) noexcept {
    std::int64_t seen = __atomic_load_n(&__max_memory_usage, __ATOMIC_RELAXED);
    while (candidate > seen &&
           !__atomic_compare_exchange_n(&__max_memory_usage, &seen, candidate, true,
                                        __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

// The peak is taken from the value `current` held before this event, so an event's own bytes
// reach it only when a later allocation or reallocation is counted.
void count_growth(std::int64_t change) noexcept {
    std::int64_t before = __atomic_fetch_add(&__curr_memory_usage, change, __ATOMIC_RELAXED);
    if (change > 0) {
        __atomic_fetch_add(&__total_memory_usage, change, __ATOMIC_RELAXED);
    }
    raise_peak(before);
}

} // namespace

void* allocate(std::uint64_t size, std::uint64_t alignment) noexcept {
    count_growth(static_cast<std::int64_t>(size));
    return host_alloc(size, alignment);
}

void* allocate_zeroed(std::uint64_t size, std::uint64_t alignment) noexcept {
    count_growth(static_cast<std::int64_t>(size));
    return host_alloc_zeroed(size, alignment);
}

void* reallocate(void* block, std::uint64_t old_size, std::uint64_t alignment,
                 std::uint64_t new_size) noexcept {
    count_growth(static_cast<std::int64_t>(new_size - old_size));
    return host_realloc(block, old_size, alignment, new_size);
}

void release(void* block, std::uint64_t size, std::uint64_t alignment) noexcept {
    __atomic_fetch_sub(&__curr_memory_usage, static_cast<std::int64_t>(size), __ATOMIC_RELAXED);
    host_dealloc(block, size, alignment);
}

void allocation_failed(std::uint64_t size, std::uint64_t alignment) noexcept {
    host_alloc_error(size, alignment);
}

} // namespace vek::metering
