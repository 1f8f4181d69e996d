// The shards of a batch cover its seed indexes exactly once, also at the ends of the u64 range.
#include "host/vek-host/batch/batch_shard.h"

#include "host/vek-host/sys/errors.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using vek::host::BatchShard;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(BatchShardTest, ShardsPartitionTheSeedIndexes) {
    for (std::uint64_t seeds : {1u, 2u, 7u, 12u, 13u}) {
        for (std::uint64_t count : {1u, 2u, 3u, 5u, 20u}) {
            // Counts how often each seed index is handed out; comparing with all ones catches a
            // gap as well as an overlap.
            std::vector<int> covered(seeds, 0);
            for (std::uint64_t index = 0; index < count; ++index) {
                BatchShard shard{index, count};
                // With more shards than seeds, as 20 over 7, some shards have size 0 and skip this
                // loop.
                for (std::uint64_t k = 0; k < shard.size(seeds); ++k) {
                    std::uint64_t seed_index = shard.seed_index(k);
                    // Stops the test on failure, because the index is used on the vector below.
                    ASSERT_LT(seed_index, seeds);
                    EXPECT_TRUE(shard.contains(seed_index));
                    ++covered[seed_index];
                }
            }
            EXPECT_EQ(covered, std::vector<int>(seeds, 1)) << seeds << " seeds, " << count;
        }
    }
}

TEST(BatchShardTest, SizesAtTheEndsOfTheRange) {
    EXPECT_EQ((BatchShard{0, 1}.size(kMax)), kMax);
    // Here seeds + count exceeds 64 bits, so a size rounded up through that sum would wrap.
    EXPECT_EQ((BatchShard{kMax - 1, kMax}.size(kMax)), 1u);
    EXPECT_EQ((BatchShard{kMax - 1, kMax}.seed_index(0)), kMax - 1);
    // kMax is odd, so the halves differ by one: shard 1 has 2^63 - 1 indexes, shard 0 the other
    // 2^63.
    EXPECT_EQ((BatchShard{1, 2}.size(kMax)), kMax / 2);
    EXPECT_EQ((BatchShard{5, 8}.size(3)), 0u);
}

TEST(BatchShardTest, ParsesIOfN) {
    BatchShard shard = vek::host::parse_batch_shard("18446744073709551614/18446744073709551615");
    EXPECT_EQ(shard.index, kMax - 1);
    EXPECT_EQ(shard.count, kMax);
    EXPECT_EQ(shard.text(), "18446744073709551614/18446744073709551615");
    // A count of 2^64 is one more than the type holds.
    EXPECT_THROW(vek::host::parse_batch_shard("0/18446744073709551616"), vek::host::InputError);
    EXPECT_THROW(vek::host::parse_batch_shard("+1/4"), vek::host::InputError);
}

} // namespace
