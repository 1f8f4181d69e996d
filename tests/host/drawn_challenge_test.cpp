// A challenge drawn in the host's flat form holds the generator's own clauses, in its order.
#include "challenges/satisfiability/generator.h"
#include "host/vek-host/drawn_challenge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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

} // namespace
