// A challenge drawn in the host's flat form holds the generator's own clauses, in its order.
#include "challenges/satisfiability/generator.h"
#include "host/vek-host/io/drawn_challenge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>

namespace {

namespace sat = vek::challenges::satisfiability;

TEST(DrawnChallengeTest, HoldsTheGeneratorsClausesInItsOrder) {
    struct Case {
        std::uint64_t num_variables;
        std::uint32_t clause_ratio;
        std::uint8_t seed_byte;
    };
    // Tiny and empty draws, ratios that do not divide evenly, and one of the batch's sizes.
    const Case cases[] = {{1, 1000, 0}, {3, 0, 1}, {7, 4267, 2}, {20, 4200, 3}, {1000, 4200, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.num_variables << " ratio=" << c.clause_ratio);
        sat::Seed seed{};
        seed[0] = c.seed_byte;
        seed[31] = 0x5a;
        sat::Track track{c.num_variables, c.clause_ratio};
        sat::Challenge expected = sat::generate_instance(seed, track);
        vek::host::FlatChallenge drawn = vek::host::draw_challenge(seed, track);
        EXPECT_EQ(drawn.seed, expected.seed);
        EXPECT_EQ(drawn.num_variables, expected.num_variables);
        ASSERT_EQ(drawn.num_clauses(), expected.clauses.size());
        for (std::size_t i = 0; i < drawn.num_clauses(); ++i) {
            auto clause = expected.clauses[i].span();
            ASSERT_TRUE(std::ranges::equal(drawn.clause(i), clause)) << "clause " << i;
        }
    }
}

// A batch worker draws every call's challenge into the last one's storage: whatever that held
// (more clauses, fewer, or clauses of other lengths), the draw must equal a fresh one.
TEST(DrawnChallengeTest, DrawnIntoAnEarlierChallengeEqualsAFreshDraw) {
    vek::host::FlatChallenge reused;
    const std::int32_t mixed[] = {1, -2, 3, 4, -5};
    reused.add_clause(std::span(mixed).first(1));
    reused.add_clause(std::span(mixed).subspan(1));
    const sat::Track tracks[] = {{20, 4200}, {1000, 4200}, {1000, 4200},
                                 {7, 4267},  {3, 0},       {20, 4200}};
    std::uint8_t seed_byte = 0;
    for (const sat::Track& track : tracks) {
        SCOPED_TRACE(testing::Message()
                     << "n=" << track.num_variables << " ratio=" << track.clause_ratio);
        sat::Seed seed{};
        seed[0] = ++seed_byte;
        vek::host::draw_challenge_into(reused, seed, track);
        EXPECT_EQ(reused, vek::host::draw_challenge(seed, track));
    }
}

} // namespace
