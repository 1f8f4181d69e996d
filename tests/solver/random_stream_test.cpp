// The solver's random stream and the starting values drawn from it.
#include "src/satisfiability/talvex/random_stream.h"
#include "tests/solver/solver_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using vek::algorithms::satisfiability::talvex::ForcedValues;
using vek::algorithms::satisfiability::talvex::initial_values;
using vek::algorithms::satisfiability::talvex::RandomStream;
using vek::challenges::satisfiability::Seed;
using vek::testing::list_of;
using vek::testing::vector_of;
using Bytes = std::vector<std::uint8_t>;
using Draws = std::vector<std::uint64_t>;

// Takes the stream by value, so the caller's copy does not advance.
Draws draws(RandomStream stream, int count) {
    Draws out;
    for (int i = 0; i < count; ++i) {
        out.push_back(stream.next_draw());
    }
    return out;
}

// The bytes 0xff after the first eight must have no influence on the state; they would show up if
// more of the seed were read.
constexpr Seed kSeedOneToEight = {1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0xff};

TEST(RandomStreamTest, DrawsTwoShiftSteps) {
    // From state 1, the left shift by 13 gives 1 ^ 8192 = 8193, and the right shift by 7 adds 8193
    // >> 7 = 64, which makes 8257.
    EXPECT_EQ(draws(RandomStream{1}, 5),
              (Draws{8257, 67113025, 554151714849, 4503603939377185, 4504019494117473}));
    RandomStream seeded = RandomStream::from_seed(kSeedOneToEight);
    EXPECT_EQ(seeded.state, 578437695752307201u) << "bytes 0 to 7, little-endian";
    EXPECT_EQ(draws(seeded, 4), (Draws{16795657801149686853u, 3204164148883030605u,
                                       14031850748404195081u, 12054452878175592951u}));
    EXPECT_EQ(draws(RandomStream::from_seed(Seed{}), 3), (Draws{0, 0, 0})) << "a fixed point";
}

ForcedValues forced(const Bytes& forced_true, const Bytes& forced_false) {
    return {list_of(forced_true), list_of(forced_false)};
}

// `values` is the expected result, and its length also sets the number of variables.
struct StartCase {
    const char* name;
    std::uint64_t state;
    Bytes forced_true;
    Bytes forced_false;
    Bytes values;
    int draws_taken;
    friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class InitialValuesTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(InitialValuesTest, DrawOnlyForUnforcedVariables) {
    const StartCase& c = GetParam();
    RandomStream stream{c.state};
    auto values = initial_values(forced(c.forced_true, c.forced_false), c.values.size(), stream);
    EXPECT_EQ(vector_of(values), c.values);
    // A forced variable must leave the stream alone, or each later variable would get a different
    // draw.
    RandomStream expected{c.state};
    for (int i = 0; i < c.draws_taken; ++i) {
        expected.next_draw();
    }
    EXPECT_EQ(stream.state, expected.state);
}

// A draw of 2^63 or more makes a variable true. The first seed's four draws lie above, below,
// above and above that bound, hence {1, 0, 1, 1}. In "forced_both_ways" only the third variable
// draws, and it gets the first of these numbers.
INSTANTIATE_TEST_SUITE_P(
    Starts, InitialValuesTest,
    ::testing::Values(
        StartCase{
            "seed_one_to_eight", 578437695752307201u, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 1, 1}, 4},
        StartCase{"forced_skip_draws", 1, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, 2},
        StartCase{"forced_both_ways", 578437695752307201u, {1, 0, 0}, {0, 1, 0}, {1, 0, 1}, 1},
        StartCase{"zero_state_all_false", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 3},
        StartCase{"no_variables", 1, {}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
