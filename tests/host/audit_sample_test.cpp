// audit --sample draws the same records for the same seed on every machine: the positions below
// are pinned, so that a change of generator, of the rejection or of the shuffle's bookkeeping
// shows as another draw. They were computed independently of this code from the same
// definition (splitmix64, uniform by rejection, the first steps of a Fisher-Yates shuffle).
#include "host/vek-host/batch/audit_sample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using vek::host::draw_sample;
using Positions = std::vector<std::uint64_t>;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct Draw {
    std::uint64_t total;
    std::uint64_t count;
    std::uint64_t seed;
    Positions drawn;
};

TEST(AuditSampleTest, DrawsThePinnedPositionsForASeed) {
    const Draw draws[] = {
        {8, 3, 11, {0, 4, 5}},
        {8, 3, 12, {0, 3, 4}},
        {10, 1, 0, {5}},
        {1000, 5, 42, {26, 182, 338, 413, 552}},
        // Nearly every position is drawn: the shuffle's swapped positions are followed.
        {6, 5, 2, {1, 2, 3, 4, 5}},
        {kMax, 3, 7, {309689372594955805, 7191089600892374487, 16616101746815609348u}},
        // Just above 2^63 the rejection turns many of the generator's values away: plain modulo
        // draws other positions.
        {(std::uint64_t{1} << 63) + 1,
         4,
         1,
         {4849545566009754243, 6960854651289091242, 8195237237126968762, 8196980753821780235}},
    };
    for (const Draw& draw : draws) {
        EXPECT_EQ(draw_sample(draw.total, draw.count, draw.seed), draw.drawn)
            << draw.count << " of " << draw.total << ", seed " << draw.seed;
    }
}

TEST(AuditSampleTest, ASampleOfAllOrMoreIsEveryPositionAndOfNoneIsEmpty) {
    EXPECT_EQ(draw_sample(5, 5, 3), (Positions{0, 1, 2, 3, 4}));
    EXPECT_EQ(draw_sample(5, 9, 3), (Positions{0, 1, 2, 3, 4}));
    EXPECT_EQ(draw_sample(1, 1, 123), (Positions{0}));
    EXPECT_EQ(draw_sample(1, kMax, 0), (Positions{0}));
    EXPECT_EQ(draw_sample(5, 0, 3), Positions{});
    EXPECT_EQ(draw_sample(0, 0, 0), Positions{});
    EXPECT_EQ(draw_sample(0, 4, 9), Positions{});
}

} // namespace
