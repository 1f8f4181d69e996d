// The boundary record of a flat challenge: every clause lent where the challenge holds it, one
// record reused across challenges of other shapes, and its storage sized alike whether it
// describes each challenge or is only sized for it.
#include "host/vek-host/io/flat_challenge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vek::host::FlatChallenge;
using vek::host::FlatChallengeRecord;

FlatChallenge challenge_of(const std::vector<std::vector<std::int32_t>>& clauses,
                           std::uint8_t seed_byte) {
    FlatChallenge challenge;
    for (const std::vector<std::int32_t>& clause : clauses) {
        challenge.add_clause(clause);
    }
    challenge.num_variables = 10u + seed_byte;
    challenge.seed[31] = seed_byte;
    return challenge;
}

// More clauses, fewer, none, empty ones first, between and last, then the first shape again.
std::vector<FlatChallenge> challenges() {
    return {challenge_of({{1, -2, 3}, {4}}, 1),
            challenge_of({{}, {-1, 2}, {}, {3, 4, -5, 6}, {}}, 2), challenge_of({}, 3),
            challenge_of({{}}, 4), challenge_of({{1, -2, 3}, {4}}, 5)};
}

TEST(FlatChallengeRecordTest, LendsEveryClauseWhereTheChallengeHoldsIt) {
    std::vector<FlatChallenge> drawn = challenges();
    FlatChallengeRecord record;
    for (const FlatChallenge& challenge : drawn) {
        SCOPED_TRACE(testing::Message() << "seed byte " << int{challenge.seed[31]});
        record.describe(challenge);
        const TalvexChallenge& lent = record.get();
        EXPECT_EQ(lent.num_variables, challenge.num_variables);
        EXPECT_EQ(std::memcmp(lent.seed, challenge.seed.data(), sizeof lent.seed), 0);
        ASSERT_EQ(lent.num_clauses, challenge.num_clauses());
        EXPECT_EQ(lent.clauses_capacity, lent.num_clauses);
        ASSERT_NE(lent.clauses, nullptr);
        for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
            const TalvexClause& clause = lent.clauses[i];
            std::span<const std::int32_t> held = challenge.clause(i);
            EXPECT_EQ(clause.length, held.size()) << "clause " << i;
            EXPECT_EQ(clause.capacity, held.size()) << "clause " << i;
            ASSERT_NE(clause.literals, nullptr) << "clause " << i;
            if (!held.empty()) {
                EXPECT_EQ(clause.literals, held.data()) << "clause " << i;
            }
        }
    }
}

TEST(FlatChallengeRecordTest, SizedForAChallengeHoldsWhatDescribingItHolds) {
    // Counts that grow by less than the storage's doubling, shrink and grow again.
    std::vector<FlatChallenge> drawn;
    for (std::size_t clauses : {3u, 5u, 7u, 2u, 9u, 30u, 31u}) {
        drawn.push_back(challenge_of(std::vector<std::vector<std::int32_t>>(clauses, {1}), 0));
    }
    FlatChallengeRecord described;
    FlatChallengeRecord sized;
    for (const FlatChallenge& challenge : drawn) {
        SCOPED_TRACE(challenge.num_clauses());
        described.describe(challenge);
        sized.size_for(challenge);
        EXPECT_EQ(sized.held_bytes(), described.held_bytes());
    }
}

} // namespace
