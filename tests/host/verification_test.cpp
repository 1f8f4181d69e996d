// The host's check of an assignment against every clause of a challenge.
#include "host/vek-host/io/verification.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vek::host::check_assignment;
using vek::host::FlatChallenge;
using vek::host::Verdict;

// Challenges are built clause by clause and handed to check_assignment, whose verdict tells a
// wrong length, an invalid value and unsatisfied clauses apart. The clauses are passed on
// unchecked, so tests can include empty ones and literals outside 1 to n.
FlatChallenge challenge_of(std::uint64_t n, std::vector<std::vector<std::int32_t>> clauses) {
    FlatChallenge challenge;
    challenge.num_variables = n;
    for (const auto& clause : clauses) {
        challenge.add_clause(clause);
    }
    return challenge;
}

TEST(VerificationTest, CountsUnsatisfiedClausesAndNamesTheFirst) {
    FlatChallenge challenge = challenge_of(3, {{1, 2}, {-1}, {3, -3}, {-2, 1}, {2}});
    // Variable 1 is true, the others false: [1, 2] and [-2, 1] hold through 1. Clause indexes
    // start at 0, so [-1] is number 1.
    Verdict verdict = check_assignment(challenge, std::vector<std::uint8_t>{1, 0, 0});
    EXPECT_EQ(verdict.kind, Verdict::Kind::unsatisfied);
    EXPECT_EQ(verdict.unsatisfied_clauses, 2u); // [-1] and [2]; [3, -3] always holds
    EXPECT_EQ(verdict.first_unsatisfied, 1u);
    EXPECT_FALSE(check_assignment(challenge, std::vector<std::uint8_t>{1, 1, 0}).satisfies());
    EXPECT_TRUE(
        check_assignment(challenge_of(2, {{1, 2}, {-1}, {2}}), std::vector<std::uint8_t>{0, 1})
            .satisfies());
}

TEST(VerificationTest, EmptyClausesAndOutOfRangeLiteralsAreNeverSatisfied) {
    // The lowest value has no positive counterpart in 32 bits, so its variable number cannot be
    // had by plain negation.
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    // The first four clauses fail. The last holds through literal 1, although -3 names no variable
    // here.
    FlatChallenge challenge = challenge_of(2, {{}, {0}, {3}, {kLowest}, {-3, 1}});
    Verdict verdict = check_assignment(challenge, std::vector<std::uint8_t>{1, 1});
    EXPECT_EQ(verdict.unsatisfied_clauses, 4u);
    EXPECT_EQ(verdict.first_unsatisfied, 0u);
}

TEST(VerificationTest, NoClausesAreSatisfiedByAnyAssignmentOfTheRightLength) {
    FlatChallenge challenge = challenge_of(2, {});
    EXPECT_TRUE(check_assignment(challenge, std::vector<std::uint8_t>{0, 1}).satisfies());
    // One value for two variables is refused even with no clause to fail; the position is 1, the
    // number of values given.
    Verdict short_one = check_assignment(challenge, std::vector<std::uint8_t>{0});
    EXPECT_EQ(short_one.kind, Verdict::Kind::wrong_length);
    EXPECT_EQ(short_one.position, 1u);
}

TEST(VerificationTest, ValuesOtherThanZeroAndOneAreRefused) {
    // Without clauses, only the check of the values can refuse this; the 2 sits at index 2.
    Verdict verdict = check_assignment(challenge_of(3, {}), std::vector<std::uint8_t>{0, 1, 2});
    EXPECT_EQ(verdict.kind, Verdict::Kind::invalid_value);
    EXPECT_EQ(verdict.position, 2u);
}

} // namespace
