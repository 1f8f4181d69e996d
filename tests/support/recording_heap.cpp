#include "tests/support/recording_heap.h"

#include <talvex/module.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace vek::testing {
namespace {

// The heap's own records are never destroyed: when a process exits while other threads still
// run in the module, those threads may call the entry points after the exit handlers have run.
std::mutex& events_mutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::vector<HeapEvent>& events() {
    static std::vector<HeapEvent>& recorded = *new std::vector<HeapEvent>;
    return recorded;
}

int failures_left = 0;

void record(HeapEvent event) {
    std::lock_guard lock(events_mutex());
    events().push_back(event);
}

bool take_failure() {
    std::lock_guard lock(events_mutex());
    if (failures_left > 0) {
        --failures_left;
        return true;
    }
    return false;
}

std::atomic<bool> off_alignment{false};

// Blocks placed off alignment, and the allocations they lie in.
std::mutex& placements_mutex() {
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

std::unordered_map<const void*, void*>& placements() {
    static auto& placed = *new std::unordered_map<const void*, void*>;
    return placed;
}

std::uint64_t round_up(std::uint64_t size, std::uint64_t multiple) {
    return (size + multiple - 1) / multiple * multiple;
}

void* obtain(std::uint64_t size, std::uint64_t alignment) {
    if (size == 0) {
        std::abort(); // a zero-sized request breaks the contract; make it loud
    }
    if (!off_alignment.load(std::memory_order_relaxed)) {
        std::uint64_t effective = std::max<std::uint64_t>(alignment, sizeof(void*));
        return std::aligned_alloc(effective, round_up(size, effective));
    }
    // An allocation aligned to twice the alignment (at least 16), with the block one alignment
    // into it: the block's address is an odd multiple of the alignment.
    std::uint64_t outer = std::max<std::uint64_t>(2 * alignment, 16);
    auto* allocation =
        static_cast<char*>(std::aligned_alloc(outer, round_up(size + alignment, outer)));
    if (allocation == nullptr) {
        return nullptr;
    }
    void* block = allocation + alignment;
    std::lock_guard lock(placements_mutex());
    placements().emplace(block, allocation);
    return block;
}

void give_back(void* block) {
    {
        std::lock_guard lock(placements_mutex());
        auto placed = placements().find(block);
        if (placed != placements().end()) {
            block = placed->second;
            placements().erase(placed);
        }
    }
    std::free(block);
}

} // namespace

std::vector<HeapEvent> heap_events() {
    std::lock_guard lock(events_mutex());
    return events();
}

void clear_heap_events() {
    std::lock_guard lock(events_mutex());
    events().clear();
}

void place_blocks_off_alignment(bool off) {
    off_alignment.store(off, std::memory_order_relaxed);
}

void fail_next_allocations(int count) {
    std::lock_guard lock(events_mutex());
    failures_left = count;
}

} // namespace vek::testing

using vek::testing::HeapEvent;

extern "C" {

void* host_alloc(std::uint64_t size, std::uint64_t alignment) {
    void* block = vek::testing::take_failure() ? nullptr : vek::testing::obtain(size, alignment);
    vek::testing::record({HeapEvent::Kind::allocate, block, size, alignment, 0});
    return block;
}

void* host_alloc_zeroed(std::uint64_t size, std::uint64_t alignment) {
    void* block = vek::testing::take_failure() ? nullptr : vek::testing::obtain(size, alignment);
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    vek::testing::record({HeapEvent::Kind::allocate_zeroed, block, size, alignment, 0});
    return block;
}

void* host_realloc(void* block, std::uint64_t old_size, std::uint64_t alignment,
                   std::uint64_t new_size) {
    void* moved =
        vek::testing::take_failure() ? nullptr : vek::testing::obtain(new_size, alignment);
    if (moved != nullptr) {
        std::memcpy(moved, block, std::min(old_size, new_size));
        vek::testing::give_back(block);
    }
    vek::testing::record({HeapEvent::Kind::reallocate, moved, new_size, alignment, old_size});
    return moved;
}

void host_dealloc(void* block, std::uint64_t size, std::uint64_t alignment) {
    vek::testing::record({HeapEvent::Kind::release, block, size, alignment, 0});
    vek::testing::give_back(block);
}

void host_alloc_error(std::uint64_t size, std::uint64_t alignment) {
    std::fprintf(stderr, "host_alloc_error(%llu, %llu)\n", static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(alignment));
    std::_Exit(vek::testing::kAllocationErrorStatus);
}

} // extern "C"
