/*
 * Checks the heap from both sides: blocks are requested and returned through the host_ calls,
 * while the byte count and the limit are read and set through vek::host. Both outlast a single
 * test, so the count is compared with its value at the start and the limit is lifted at the end.
 * Resizing and freeing take the block's current size and alignment, so these must match the latest
 * allocation.
 */
#include "host/heap/host_heap.h"

#include <talvex/module.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

bool all_zero(const unsigned char* bytes, std::uint64_t size) {
    for (std::uint64_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Every alignment the heap serves in its own way: malloc's, aligned_alloc's, and the large-page
// blocks mapped on their own, whose size is not a whole number of pages here.
TEST(HostHeapTest, BlocksOfEveryAlignmentAreAlignedZeroedResizedAndCounted) {
    for (std::uint64_t alignment : {std::uint64_t{8}, std::uint64_t{4096}, 2 * kMiB, 4 * kMiB}) {
        SCOPED_TRACE(alignment);
        const std::int64_t held_before = vek::host::heap_figures().current_bytes;
        const std::uint64_t size = 3 * kMiB + 5;
        auto* block = static_cast<unsigned char*>(host_alloc_zeroed(size, alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
        EXPECT_TRUE(all_zero(block, size));
        std::memset(block, 0xab, size);
        EXPECT_EQ(vek::host::heap_figures().current_bytes - held_before,
                  static_cast<std::int64_t>(size));

        const std::uint64_t new_size = 5 * kMiB + 3;
        auto* moved = static_cast<unsigned char*>(host_realloc(block, size, alignment, new_size));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved) % alignment, 0u);
        EXPECT_EQ(moved[0], 0xab);
        EXPECT_EQ(moved[size - 1], 0xab);
        // Nothing is assumed about the grown tail's contents; writing it shows that the whole new
        // size is usable.
        std::memset(moved + size, 0, new_size - size);
        host_dealloc(moved, new_size, alignment);
        EXPECT_EQ(vek::host::heap_figures().current_bytes, held_before);
    }
}

TEST(HostHeapTest, TheLimitRefusesLargePageBlocksWithoutCountingThem) {
    const std::int64_t held_before = vek::host::heap_figures().current_bytes;
    // Leaves room for exactly 2 MiB more: the first request is one byte too large, the second just
    // fits.
    vek::host::set_heap_limit(static_cast<std::uint64_t>(held_before) + 2 * kMiB);
    EXPECT_EQ(host_alloc(2 * kMiB + 1, 2 * kMiB), nullptr);
    EXPECT_EQ(vek::host::heap_figures().current_bytes, held_before);
    void* fits = host_alloc(2 * kMiB, 2 * kMiB);
    EXPECT_NE(fits, nullptr);
    host_dealloc(fits, 2 * kMiB, 2 * kMiB);
    vek::host::set_heap_limit(vek::host::kNoHeapLimit);
}

} // namespace
