// The host heap: the five allocation entry points a process must supply before it loads the
// module, served from the process heap (blocks asked for on a large-page boundary from mappings
// of their own), with an exact account of the bytes the module holds and
// a limit on them: a request that would take the bytes held beyond the limit gets 0, as the
// module's contract expects of a request that cannot be met.
#pragma once

#include <cstdint>
#include <limits>

namespace vek::host {

struct HeapFigures {
    std::int64_t current_bytes;
    std::int64_t peak_bytes;
    std::int64_t allocations;

    bool operator==(const HeapFigures&) const = default;
};

// What the entry points have served so far in this process.
HeapFigures heap_figures() noexcept;

// Starts a new peak measurement from the bytes held at this moment, so that the peak of one call
// can be read apart from what the process allocated before it.
void restart_heap_peak() noexcept;

// With no limit set, the heap serves whatever the process heap serves.
inline constexpr std::uint64_t kNoHeapLimit = std::numeric_limits<std::uint64_t>::max();

// The most bytes the heap holds at once; requests beyond it get 0.
void set_heap_limit(std::uint64_t bytes) noexcept;
std::uint64_t heap_limit() noexcept;

// What host_alloc_error does with a request that could not be met: the handler must end the
// process (host_alloc_error never returns). Without one, the heap prints the request and aborts.
using AllocErrorHandler = void (*)(std::uint64_t size, std::uint64_t alignment);
void set_alloc_error_handler(AllocErrorHandler handler) noexcept;

} // namespace vek::host
