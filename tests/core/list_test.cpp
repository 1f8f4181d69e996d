/*
 * Exercises the growable list through its public calls and checks both its contents and the heap
 * requests it makes, which a recording heap logs as events. The fixture empties that log before
 * each test, and several tests empty it again after their setup, so that event indexes and counts
 * cover only the step under test. Lists whose releases are checked live in an inner block: the log
 * is read after the block has destroyed them. Refusals are compared by the text of the failure
 * they raise.
 */
#include "core/failure_payload.h"
#include "core/list.h"
#include "tests/support/recording_heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vek::core::Failure;
using vek::core::List;
using vek::testing::HeapEvent;

class ListTest : public ::testing::Test {
protected:
    // The log outlives a single test, so events left by an earlier one would shift the indexes
    // that the tests read.
    void SetUp() override { vek::testing::clear_heap_events(); }
};

// Runs `action` and gives the text of the failure it raises. An action that returns normally gives
// "no failure", so a missing refusal shows up as a text mismatch. The text is copied into a string
// because the caught failure ends with the handler.
std::string failure_message(auto&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return std::string(failure.message.view());
    }
    return "no failure";
}

TEST_F(ListTest, EmptyListsHoldAnAlignedAddressAndRequestNothing) {
    List<std::uint64_t> empty;
    List<std::uint64_t> reserved_nothing = List<std::uint64_t>::with_capacity(0);
    List<std::uint8_t> zeroed_nothing = List<std::uint8_t>::zeroed(0);
    EXPECT_NE(empty.data(), nullptr);
    // Even without storage the address must suit the element type, here a multiple of 8.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(empty.data()) % alignof(std::uint64_t), 0u);
    EXPECT_EQ(reserved_nothing.capacity(), 0u);
    EXPECT_EQ(zeroed_nothing.size(), 0u);
    EXPECT_TRUE(vek::testing::heap_events().empty());
}

TEST_F(ListTest, GrowsAFullListToTwiceItsCapacityAndAtLeastFour) {
    List<std::uint32_t> list;
    // Nine pushes of 4-byte elements cross three capacities: the first push requests 4 elements
    // (16 bytes), the fifth 8 (32 bytes) and the ninth 16 (64 bytes).
    for (std::uint32_t i = 0; i < 9; ++i) {
        list.push(i);
    }
    std::vector<HeapEvent> events = vek::testing::heap_events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, HeapEvent::Kind::allocate);
    EXPECT_EQ(events[0].size, 16u);
    EXPECT_EQ(events[1].kind, HeapEvent::Kind::reallocate);
    EXPECT_EQ(events[1].old_size, 16u);
    EXPECT_EQ(events[1].size, 32u);
    EXPECT_EQ(events[2].size, 64u);
    EXPECT_EQ(list.capacity(), 16u);
    EXPECT_EQ(list.at(8), 8u);

    // Doubling starts from the reserved capacity and is not rounded to a power of two: the fourth
    // push takes 3 to 6, already above the minimum of four.
    List<std::uint32_t> reserved = List<std::uint32_t>::with_capacity(3);
    for (std::uint32_t i = 0; i < 4; ++i) {
        reserved.push(i);
    }
    EXPECT_EQ(reserved.capacity(), 6u);
}

TEST_F(ListTest, ReleasesExactlyWhatItHoldsIncludingNestedLists) {
    {
        List<List<std::int32_t>> clauses = List<List<std::int32_t>>::with_capacity(2);
        clauses.push(List<std::int32_t>::with_capacity(3));
        clauses.push(List<std::int32_t>());
    }
    // Events 0 and 1 are the requests of the outer list and of the first inner one; the empty
    // inner list adds none. On destruction the elements go first, 3 * 4 = 12 bytes, then the outer
    // storage, 2 * 24 = 48 bytes.
    std::vector<HeapEvent> events = vek::testing::heap_events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].kind, HeapEvent::Kind::release);
    EXPECT_EQ(events[2].size, 12u);
    EXPECT_EQ(events[2].alignment, 4u);
    EXPECT_EQ(events[3].size, 48u);
    EXPECT_EQ(events[3].alignment, 8u);
}

TEST_F(ListTest, TruncatingDropsTheTailAndKeepsTheStorage) {
    {
        List<List<std::int32_t>> lists = List<List<std::int32_t>>::with_capacity(3);
        for (int i = 0; i < 3; ++i) {
            lists.push(List<std::int32_t>::with_capacity(1));
        }
        lists.truncate(5);
        EXPECT_EQ(lists.size(), 3u) << "a longer length changes nothing";
        vek::testing::clear_heap_events();
        lists.truncate(1);
        EXPECT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists.capacity(), 3u);
        std::vector<HeapEvent> events = vek::testing::heap_events();
        ASSERT_EQ(events.size(), 2u) << "the two dropped lists release their storage";
        EXPECT_EQ(events[0].kind, HeapEvent::Kind::release);
        EXPECT_EQ(events[1].kind, HeapEvent::Kind::release);
    }
    // The log was last cleared before the truncation, so its two releases are counted here too.
    EXPECT_EQ(vek::testing::heap_events().size(), 4u) << "then the kept list and the outer one";
}

TEST_F(ListTest, LengtheningInPlaceZeroesTheNewTailWithinTheStorageOnly) {
    auto list = List<std::uint32_t, vek::core::Pages::large>::zeroed(5);
    // Nonzero values in all five places make the later zeros meaningful: they can only come from
    // lengthening, not from the original zeroed request.
    for (std::uint32_t i = 0; i < 5; ++i) {
        list.data()[i] = i + 7;
    }
    list.truncate(2);
    vek::testing::clear_heap_events();
    EXPECT_FALSE(list.lengthen_in_place(6)) << "one past the capacity";
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.lengthen_in_place(1)) << "a shorter length changes nothing";
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.lengthen_in_place(5)) << "up to the capacity itself";
    EXPECT_EQ(std::vector<std::uint32_t>(list.begin(), list.end()),
              (std::vector<std::uint32_t>{7, 8, 0, 0, 0}));
    EXPECT_EQ(list.capacity(), 5u);
    EXPECT_TRUE(vek::testing::heap_events().empty()) << "nothing is allocated";
}

TEST_F(ListTest, DroppingTheLastElementReleasesItAndKeepsTheStorage) {
    List<List<std::int32_t>> lists = List<List<std::int32_t>>::with_capacity(2);
    lists.push(List<std::int32_t>::with_capacity(1));
    lists.push(List<std::int32_t>::with_capacity(1));
    // Fits the reserved capacity of one.
    lists.data()[0].push(7);
    vek::testing::clear_heap_events();
    lists.drop_last();
    EXPECT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.capacity(), 2u);
    EXPECT_EQ(lists.data()[0].data()[0], 7) << "the elements before it stay";
    std::vector<HeapEvent> events = vek::testing::heap_events();
    ASSERT_EQ(events.size(), 1u) << "the dropped list releases its storage";
    EXPECT_EQ(events[0].kind, HeapEvent::Kind::release);
}

TEST_F(ListTest, CheckedIndexingFailsWithLengthAndIndex) {
    List<std::uint8_t> list = List<std::uint8_t>::zeroed(3);
    EXPECT_EQ(failure_message([&] { list.at(3); }),
              "index out of bounds: the len is 3 but the index is 3");
    EXPECT_EQ(failure_message([&] { list[7]; }),
              "index out of bounds: the len is 3 but the index is 7");
    List<std::uint8_t> empty;
    // The last index of an empty list is 0 - 1, which wraps to the largest unsigned 64-bit value
    // in the message.
    EXPECT_EQ(failure_message([&] { empty.pop(); }),
              "index out of bounds: the len is 0 but the index is 18446744073709551615");
}

TEST_F(ListTest, UnrepresentableSizesAreACapacityOverflow) {
    EXPECT_EQ(failure_message([] { List<std::uint8_t>::zeroed(std::uint64_t{1} << 63); }),
              "capacity overflow");
    // 2^61 elements of 8 bytes are 2^64 bytes, which wraps to 0 in 64 bits; the refusal must not
    // rest on the wrapped product.
    EXPECT_EQ(failure_message([] { List<std::uint64_t>::with_capacity(std::uint64_t{1} << 61); }),
              "capacity overflow");
    for (const HeapEvent& event : vek::testing::heap_events()) {
        EXPECT_LT(event.size, 1024u) << "only the failure reports may allocate";
    }
}

TEST_F(ListTest, ARefusedRequestGoesToTheHostsAllocationErrorHandler) {
    // The statement runs in a child process, so neither the exit nor the armed allocation failure
    // reaches the other tests. The expected size is 5 * 8 = 40 bytes at alignment 8.
    EXPECT_EXIT(
        {
            vek::testing::fail_next_allocations(1);
            List<std::uint64_t>::with_capacity(5);
        },
        ::testing::ExitedWithCode(vek::testing::kAllocationErrorStatus),
        "host_alloc_error\\(40, 8\\)");
}

// A fixed list on large pages asks for the large page alignment from the size at which it spans a
// whole large page, its natural alignment below, and releases with exactly what it asked for.
TEST_F(ListTest, ListsOnLargePagesAskForTheLargePageAlignmentFromOneLargePageOn) {
    using LargeList = List<std::uint64_t, vek::core::Pages::large>;
    constexpr std::uint64_t kElementsPerLargePage = vek::core::kLargePageBytes / 8;
    struct Case {
        std::uint64_t length;
        bool zeroed;
        std::uint64_t alignment;
    };
    // One element below the threshold, exactly on it and one above; the last case reserves instead
    // of zeroing, so both kinds of request meet the large alignment.
    for (const Case& c : {Case{kElementsPerLargePage - 1, true, 8},
                          Case{kElementsPerLargePage, true, vek::core::kLargePageBytes},
                          Case{kElementsPerLargePage + 1, false, vek::core::kLargePageBytes}}) {
        SCOPED_TRACE(c.length);
        vek::testing::clear_heap_events();
        {
            LargeList list =
                c.zeroed ? LargeList::zeroed(c.length) : LargeList::with_capacity(c.length);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.data()) % c.alignment, 0u);
        }
        std::vector<HeapEvent> events = vek::testing::heap_events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind,
                  c.zeroed ? HeapEvent::Kind::allocate_zeroed : HeapEvent::Kind::allocate);
        EXPECT_EQ(events[0].alignment, c.alignment);
        EXPECT_EQ(events[1].kind, HeapEvent::Kind::release);
        // The size stays the length times 8, not rounded up to whole large pages.
        EXPECT_EQ(events[1].size, c.length * 8);
        EXPECT_EQ(events[1].alignment, c.alignment);
    }
}

} // namespace
