// A batch's seeds, one per index, and the nearest-rank percentiles of its summary.
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/percentiles.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

TEST(BatchSeedsTest, AddsTheIndexToBytesZeroToSevenAndWraps) {
    vek::challenges::satisfiability::Seed first{};
    // Bytes 0 to 7 read little-endian as 2^64 - 2, so adding 3 gives 2^64 + 1, which wraps to 1.
    first.fill(0xff);
    first[0] = 0xfe;
    auto seed = vek::host::batch_seed(first, 3); // 0xff..fe + 3 wraps to 1
    EXPECT_EQ(seed[0], 1);
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(seed[i], 0) << i;
    }
    // The carry out of byte 7 is dropped: bytes 8 and up keep 0xff.
    for (std::size_t i = 8; i < seed.size(); ++i) {
        EXPECT_EQ(seed[i], 0xff) << i;
    }
    EXPECT_EQ(vek::host::batch_seed(first, 0), first);
    EXPECT_EQ(vek::host::batch_seed({}, 256)[1], 1); // carries into byte 1
}

// The p-th percentile is the value at rank ceil(p/100 * n) of the sorted values: for three values,
// p50 has rank ceil(1.5) = 2 and p90 rank ceil(2.7) = 3.
TEST(PercentilesTest, NearestRank) {
    auto ten = vek::host::percentiles<int>({10, 1, 9, 2, 8, 3, 7, 4, 6, 5});
    EXPECT_EQ(ten.p50, 5);
    EXPECT_EQ(ten.p90, 9);
    EXPECT_EQ(ten.max, 10);
    auto one = vek::host::percentiles<int>({42});
    EXPECT_EQ(one.p50, 42);
    EXPECT_EQ(one.p90, 42);
    auto three = vek::host::percentiles<int>({3, 1, 2});
    EXPECT_EQ(three.p50, 2);
    EXPECT_EQ(three.p90, 3);
}

} // namespace
