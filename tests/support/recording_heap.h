// A host heap for tests: serves the five allocation entry points from the process heap and
// records every request, so that tests can check what the code under test asked for.
#pragma once

#include <cstdint>
#include <vector>

namespace vek::testing {

struct HeapEvent {
    enum class Kind { allocate, allocate_zeroed, reallocate, release } kind;
    const void* block;  // the block handed out, resized or released
    std::uint64_t size; // new size for a reallocation
    std::uint64_t alignment;
    std::uint64_t old_size; // reallocations only
};

// Events since the last clear, in order (thread-safe).
std::vector<HeapEvent> heap_events();
void clear_heap_events();
// The next `count` allocation requests return 0 without allocating.
void fail_next_allocations(int count);
// From now on (true) every block is placed at an odd multiple of its alignment: aligned as asked
// and never more, so that code which depended on the heap's addresses would show it. With false,
// blocks come from the process heap as they are.
void place_blocks_off_alignment(bool off);
// host_alloc_error writes "host_alloc_error(SIZE, ALIGNMENT)" to standard error and ends the
// process with this status, for death tests.
inline constexpr int kAllocationErrorStatus = 3;

} // namespace vek::testing
