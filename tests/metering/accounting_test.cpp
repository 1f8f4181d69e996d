// The accounting layer against a counting host heap. CTest runs every test in a process of its
// own, so each starts from counters at 0, as after a fresh load of the module.
#include "metering/runtime/accounting.h"
#include "tests/support/recording_heap.h"

#include <talvex/module.h>

#include <gtest/gtest.h>

namespace {

namespace metering = vek::metering;

struct Counters {
    std::int64_t current, total, peak;
    bool operator==(const Counters&) const = default;
};

Counters counters() {
    return {__curr_memory_usage, __total_memory_usage, __max_memory_usage};
}

TEST(AccountingTest, FollowsTheCountingTableStepByStep) {
    void* a = metering::allocate(100, 8);
    EXPECT_EQ(counters(), (Counters{100, 100, 0}));
    void* b = metering::allocate_zeroed(50, 8);
    // A request raises the peak to the usage it finds, before adding its own size: the first found
    // 0, this one finds 100.
    EXPECT_EQ(counters(), (Counters{150, 150, 100}));
    metering::release(a, 100, 8);
    // A release does not touch the peak, so the 150 in use just before goes unrecorded.
    EXPECT_EQ(counters(), (Counters{50, 150, 100}));
    b = metering::reallocate(b, 50, 8, 300);
    // Growing from 50 to 300 adds the difference, 250, to both current and total.
    EXPECT_EQ(counters(), (Counters{300, 400, 100}));
    b = metering::reallocate(b, 300, 8, 100);
    // Shrinking leaves the total alone but still raises the peak to the 300 it found.
    EXPECT_EQ(counters(), (Counters{100, 400, 300}));
    b = metering::reallocate(b, 100, 8, 100);
    EXPECT_EQ(counters(), (Counters{100, 400, 300}));
    metering::release(b, 100, 8);
    EXPECT_EQ(counters(), (Counters{0, 400, 300}));
}

TEST(AccountingTest, CountsBeforeCallingTheHostAndKeepsFailedRequestsCounted) {
    vek::testing::fail_next_allocations(2);
    EXPECT_EQ(metering::allocate(64, 8), nullptr);
    EXPECT_EQ(metering::allocate_zeroed(32, 8), nullptr);
    // The second request found the refused 64 bytes still counted, hence the peak of 64.
    EXPECT_EQ(counters(), (Counters{96, 96, 64}));
    auto events = vek::testing::heap_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].size, 64u);
}

TEST(AccountingTest, CountsReleasesOfStorageItDidNotAllocate) {
    void* foreign = host_alloc(24, 1);
    metering::release(foreign, 24, 1);
    // The direct host_alloc call was not counted, so subtracting 24 takes the signed figure below
    // zero.
    EXPECT_EQ(counters(), (Counters{-24, 0, 0}));
}

TEST(AccountingTest, AllocationFailedHandsTheRequestToTheHost) {
    // The exit happens in a child process; the pattern is matched against its standard error.
    EXPECT_EXIT(metering::allocation_failed(4096, 64),
                ::testing::ExitedWithCode(vek::testing::kAllocationErrorStatus),
                "host_alloc_error\\(4096, 64\\)");
}

} // namespace
