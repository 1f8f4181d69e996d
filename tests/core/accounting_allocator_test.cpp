/*
 * Checks that an allocator handed to a standard container draws its storage from the recorded heap
 * while keeping the shared byte counter in step, and that a refused request ends the process in
 * the host's error handler instead of returning to the caller.
 */
#include "core/accounting_allocator.h"
#include "tests/support/recording_heap.h"

#include <talvex/module.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vek::core::AccountingAllocator;
using vek::testing::HeapEvent;

TEST(AccountingAllocatorTest, AStandardContainerGetsItsStorageThroughTheLayer) {
    vek::testing::clear_heap_events();
    std::int64_t before = __curr_memory_usage;
    {
        std::vector<std::uint64_t, AccountingAllocator<std::uint64_t>> values;
        values.reserve(3);
        values.push_back(1);
        // Three elements of 8 bytes make 24, and the push fits the reserved storage, so the log
        // below holds one request and one release.
        EXPECT_EQ(__curr_memory_usage, before + 24);
    }
    EXPECT_EQ(__curr_memory_usage, before);
    std::vector<HeapEvent> events = vek::testing::heap_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HeapEvent::Kind::allocate);
    EXPECT_EQ(events[0].alignment, alignof(std::uint64_t));
    EXPECT_EQ(events[1].kind, HeapEvent::Kind::release);
    EXPECT_EQ(events[1].size, 24u);
}

TEST(AccountingAllocatorTest, ARefusedRequestGoesToTheHostsAllocationErrorHandler) {
    EXPECT_EXIT(
        {
            vek::testing::fail_next_allocations(1);
            AccountingAllocator<std::uint32_t>().allocate(10);
        },
        ::testing::ExitedWithCode(vek::testing::kAllocationErrorStatus),
        "host_alloc_error\\(40, 4\\)");
}

} // namespace
