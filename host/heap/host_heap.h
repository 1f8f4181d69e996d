// The host heap: the five allocation entry points a process must supply before it loads the
// module, served from the process heap, with an exact account of the bytes the module holds.
#pragma once

#include <cstdint>

namespace vek::host {

struct HeapFigures {
    std::int64_t current_bytes;
    std::int64_t peak_bytes;
    std::int64_t allocations;
};

// What the entry points have served so far in this process.
HeapFigures heap_figures() noexcept;

// Starts a new peak measurement from the bytes held at this moment, so that the peak of one call
// can be read apart from what the process allocated before it.
void restart_heap_peak() noexcept;

} // namespace vek::host
