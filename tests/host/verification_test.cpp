// The host's check of an assignment, and the small pieces the batch derives from it.
#include "host/vek-host/batch_seeds.h"
#include "host/vek-host/percentiles.h"
#include "host/vek-host/verification.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vek::host::check_assignment;
using vek::host::FlatChallenge;
using vek::host::Verdict;

// Clauses are added as given, so a test can pass literals that name no variable among the n.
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
    Verdict verdict = check_assignment(challenge, std::vector<std::uint8_t>{1, 0, 0});
    EXPECT_EQ(verdict.kind, Verdict::Kind::unsatisfied);
    EXPECT_EQ(verdict.unsatisfied_clauses, 2u); // [-1] and [2]; [3, -3] always holds
    EXPECT_EQ(verdict.first_unsatisfied, 1u);
    // Making variable 2 true repairs [2], but [-1] still fails, so one unsatisfied clause is
    // enough to reject.
    EXPECT_FALSE(check_assignment(challenge, std::vector<std::uint8_t>{1, 1, 0}).satisfies());
    EXPECT_TRUE(
        check_assignment(challenge_of(2, {{1, 2}, {-1}, {2}}), std::vector<std::uint8_t>{0, 1})
            .satisfies());
}

TEST(VerificationTest, EmptyClausesAndOutOfRangeLiteralsAreNeverSatisfied) {
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    // The last clause holds through literal 1 although -3 is out of range, so four of the five
    // fail. kLowest has no positive counterpart in 32 bits, so its variable number cannot be found
    // by negating it as an int32_t.
    FlatChallenge challenge = challenge_of(2, {{}, {0}, {3}, {kLowest}, {-3, 1}});
    Verdict verdict = check_assignment(challenge, std::vector<std::uint8_t>{1, 1});
    EXPECT_EQ(verdict.unsatisfied_clauses, 4u);
    EXPECT_EQ(verdict.first_unsatisfied, 0u);
}

TEST(VerificationTest, NoClausesAreSatisfiedByAnyAssignmentOfTheRightLength) {
    FlatChallenge challenge = challenge_of(2, {});
    EXPECT_TRUE(check_assignment(challenge, std::vector<std::uint8_t>{0, 1}).satisfies());
    // The length is judged even with no clauses to check; position is 1 for the one value given
    // where two are needed.
    Verdict short_one = check_assignment(challenge, std::vector<std::uint8_t>{0});
    EXPECT_EQ(short_one.kind, Verdict::Kind::wrong_length);
    EXPECT_EQ(short_one.position, 1u);
}

// With no clauses, only the value check can reject this. The position counts from 0.
TEST(VerificationTest, ValuesOtherThanZeroAndOneAreRefused) {
    Verdict verdict = check_assignment(challenge_of(3, {}), std::vector<std::uint8_t>{0, 1, 2});
    EXPECT_EQ(verdict.kind, Verdict::Kind::invalid_value);
    EXPECT_EQ(verdict.position, 2u);
}

// Bytes 0 to 7 act as one little-endian 64-bit number. The carry out of byte 7 is dropped, so
// bytes from 8 on keep their 0xff.
TEST(BatchSeedsTest, AddsTheIndexToBytesZeroToSevenAndWraps) {
    vek::challenges::satisfiability::Seed first{};
    first.fill(0xff);
    first[0] = 0xfe;
    auto seed = vek::host::batch_seed(first, 3); // 0xff..fe + 3 wraps to 1
    EXPECT_EQ(seed[0], 1);
    for (std::size_t i = 1; i < 8; ++i) {
        EXPECT_EQ(seed[i], 0) << i;
    }
    for (std::size_t i = 8; i < seed.size(); ++i) {
        EXPECT_EQ(seed[i], 0xff) << i;
    }
    EXPECT_EQ(vek::host::batch_seed(first, 0), first);
    EXPECT_EQ(vek::host::batch_seed({}, 256)[1], 1); // carries into byte 1
}

// The p-th percentile is the value at rank ceil(p * n / 100) in sorted order, with no
// interpolation. For ten values the ranks are 5 and 9; for three, 1.5 and 2.7 round up to 2 and 3.
// The inputs are unsorted on purpose.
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
