// The instance generator: the fixed vectors, the order of its draws, its clause count, the flat
// draw against the lists, and the tracks it refuses.
#include "challenges/satisfiability/generator.h"
#include "challenges/satisfiability/instance_rng.h"
#include "challenges/satisfiability/seed_expansion.h"
#include "tests/challenges/failure_message.h"
#include "tests/support/recording_heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vek::challenges::satisfiability;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using vek::testing::failure_message;

using Clauses = std::vector<std::vector<Literal>>;

// Copies the clauses into standard vectors, in clause and literal order, so that gmock matchers
// and == can compare them. The result owns its data, which lets callers pass a temporary challenge
// straight from generate_instance.
Clauses clauses_of(const Challenge& challenge) {
    Clauses clauses;
    for (const Clause& clause : challenge.clauses) {
        clauses.emplace_back(clause.begin(), clause.end());
    }
    return clauses;
}

// The bytes run from 1 to 32. No two are equal, so reading the seed's bytes in another order
// changes what is drawn. The loop writes each byte, which is why the declaration needs no
// initializer.
Seed ascending_seed() {
    Seed seed;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        seed[i] = static_cast<std::uint8_t>(i + 1);
    }
    return seed;
}

// One expected instance: `first` holds only its leading clauses, and `num_clauses` covers the rest
// by count.
struct Vector {
    const char* name;
    Track track;
    std::uint64_t num_clauses;
    Clauses first;
    // Left empty where the final clause is not compared.
    std::vector<Literal> last;
};

// The clause counts agree with num_variables * ratio / 1000 rounded down: 20 * 4000 / 1000 = 80,
// and 3 * 999 / 1000 = 2.997 gives 2. The two 20-variable vectors name the same variables in their
// leading clauses and differ in signs alone.
TEST(GeneratorTest, ZeroSeedDrawsTheFixedVectors) {
    const Vector vectors[] = {
        {"n20_ratio4000",
         {20, 4000},
         80,
         {{3, 16, -18}, {-19, 19, 18}, {-5, -20, 4}, {-14, -18, 8}},
         {1, 8, 13}},
        {"n20_ratio2000",
         {20, 2000},
         40,
         {{-3, 16, 18}, {-19, -19, -18}, {5, -20, -4}, {14, 18, 8}},
         {}},
        {"n3_ratio999", {3, 999}, 2, {{-1, 3, -3}, {3, 3, -3}}, {3, 3, -3}},
    };
    for (const Vector& vector : vectors) {
        SCOPED_TRACE(vector.name);
        Challenge challenge = generate_instance(Seed{}, vector.track);
        EXPECT_EQ(challenge.seed, Seed{});
        EXPECT_EQ(challenge.num_variables, vector.track.num_variables);
        Clauses clauses = clauses_of(challenge);
        // Must stop the test on a mismatch: the prefix taken below would run past the end if there
        // were fewer clauses than `first` lists.
        ASSERT_EQ(clauses.size(), vector.num_clauses);
        EXPECT_THAT(Clauses(clauses.begin(), clauses.begin() + vector.first.size()),
                    ElementsAreArray(vector.first));
        if (!vector.last.empty()) {
            EXPECT_EQ(clauses.back(), vector.last);
        }
    }
}

// Every variable is drawn before any sign: halving the ratio keeps the variables of the clauses
// that remain, while their signs come from other outputs.
TEST(GeneratorTest, VariablesOfACommonPrefixDoNotDependOnTheClauseCount) {
    Clauses longer = clauses_of(generate_instance(ascending_seed(), {50, 4000}));
    Clauses shorter = clauses_of(generate_instance(ascending_seed(), {50, 2000}));
    // Both sizes are asserted before the loop because it indexes `longer` with positions taken
    // from `shorter`.
    ASSERT_EQ(longer.size(), 200u);
    ASSERT_EQ(shorter.size(), 100u);
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            ASSERT_EQ(std::abs(shorter[i][j]), std::abs(longer[i][j])) << i << "," << j;
            // Equality alone would also pass if both instances held the same number outside 1..50,
            // so the range is checked separately.
            ASSERT_GE(std::abs(longer[i][j]), 1);
            ASSERT_LE(std::abs(longer[i][j]), 50);
        }
    }
}

// With one variable each variable draw takes exactly one output, so the signs are the top bits
// of outputs 3m to 6m - 1, in row-major order.
TEST(GeneratorTest, OneVariableTakesOneOutputPerDrawThenTheSignsInOrder) {
    // 1 * 7000 / 1000 gives m = 7 clauses, so the variables take outputs 0 to 20 and the signs
    // outputs 21 to 41.
    const Track track{1, 7000};
    Clauses clauses = clauses_of(generate_instance(ascending_seed(), track));
    ASSERT_EQ(clauses.size(), 7u);
    // Rebuilds the generator's own stream: the seed goes through expand_seed first, and the
    // expanded bytes make the state.
    InstanceRng rng = InstanceRng::from_bytes(expand_seed(ascending_seed()));
    for (std::size_t i = 0; i < 3 * clauses.size(); ++i) {
        rng.next_u64();
    }
    for (const std::vector<Literal>& clause : clauses) {
        ASSERT_EQ(clause.size(), 3u);
        for (Literal literal : clause) {
            EXPECT_EQ(literal, (rng.next_u64() >> 63) != 0 ? 1 : -1);
        }
    }
}

// The largest permitted variable count is included because with no clauses to draw it costs no
// more than a count of one.
TEST(GeneratorTest, RatioZeroDrawsNoClausesAndAllocatesNothing) {
    for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{20}, kMaxNumVariables}) {
        // Drops whatever was recorded earlier, including during the previous round's checks, so
        // that the events read below belong to this round.
        vek::testing::clear_heap_events();
        Challenge challenge = generate_instance(ascending_seed(), {n, 0});
        EXPECT_TRUE(challenge.clauses.empty());
        EXPECT_EQ(challenge.seed, ascending_seed());
        EXPECT_EQ(challenge.num_variables, n);
        EXPECT_TRUE(vek::testing::heap_events().empty());
    }
}

TEST(GeneratorTest, ClausesHoldExactlyThreeLiteralsInTheirOwnStorage) {
    Challenge challenge = generate_instance(ascending_seed(), {20, 4000});
    // Capacity equal to the count, 20 * 4000 / 1000 = 80, means the list was sized exactly and did
    // not grow by doubling.
    EXPECT_EQ(challenge.clauses.capacity(), 80u);
    for (const Clause& clause : challenge.clauses) {
        EXPECT_EQ(clause.size(), 3u);
        EXPECT_EQ(clause.capacity(), 3u);
    }
}

// Computed in doubles as the generator always has: an integer quotient would differ once the
// product passes 2^53.
TEST(GeneratorTest, ClauseCountIsTheDoubleQuotientRoundedDown) {
    struct Case {
        Track track;
        std::uint64_t num_clauses;
    };
    const Case cases[] = {
        {{1, 0}, 0},
        {{1, 999}, 0},
        {{1, 1000}, 1},
        {{3, 999}, 2},
        {{7, 4267}, 29},
        {{20, 4000}, 80},
        {{1000000, 4267}, 4267000},
        // The exact quotient is 9223372026117357.
        {{kMaxNumVariables, UINT32_MAX}, 9223372026117358},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clause_count(c.track), c.num_clauses)
            << "n=" << c.track.num_variables << " ratio=" << c.track.clause_ratio;
    }
}

// The flat draw writes over storage that held anything, takes nothing from the heap, and holds
// the clauses of generate_instance in their order.
TEST(GeneratorTest, FlatDrawHoldsTheListsClausesInTheirOrder) {
    struct Case {
        Track track;
        std::uint8_t seed_byte;
    };
    // One variable, no clauses, ratios that do not divide evenly, and one of the batch's sizes.
    const Case cases[] = {{{1, 0}, 0},    {{1, 1000}, 1},  {{1, 7000}, 2},   {{3, 999}, 3},
                          {{7, 4267}, 4}, {{20, 4200}, 5}, {{1000, 4267}, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "n=" << c.track.num_variables << " ratio=" << c.track.clause_ratio);
        Seed seed = ascending_seed();
        seed[0] = c.seed_byte;
        std::vector<Literal> literals(clause_count(c.track) * kLiteralsPerClause, INT32_MIN);
        vek::testing::clear_heap_events();
        draw_literals_into(seed, c.track, literals);
        EXPECT_TRUE(vek::testing::heap_events().empty());
        Clauses flat;
        for (std::size_t at = 0; at < literals.size(); at += kLiteralsPerClause) {
            flat.emplace_back(literals.begin() + static_cast<std::ptrdiff_t>(at),
                              literals.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
        EXPECT_EQ(flat, clauses_of(generate_instance(seed, c.track)));
    }
}

// Storage sized for another clause count would hold another formula, not a part of this one.
TEST(GeneratorTest, FlatDrawRefusesStorageOfAnotherSize) {
    struct Case {
        Track track;
        std::size_t num_literals;
        const char* message;
    };
    const Case cases[] = {
        {{3, 999}, 5, "a draw of 2 clauses takes storage for 6 literals, got 5"},
        {{3, 999}, 7, "a draw of 2 clauses takes storage for 6 literals, got 7"},
        {{3, 999}, 0, "a draw of 2 clauses takes storage for 6 literals, got 0"},
        {{3, 0}, 3, "a draw of 0 clauses takes storage for 0 literals, got 3"},
    };
    for (const Case& c : cases) {
        std::vector<Literal> literals(c.num_literals);
        EXPECT_EQ(failure_message([&] { draw_literals_into(Seed{}, c.track, literals); }),
                  c.message);
    }
}

TEST(GeneratorTest, RefusesVariableCountsTheDrawsCannotRepresent) {
    struct Refusal {
        std::uint64_t num_variables;
        std::uint32_t clause_ratio;
        const char* reason;
    };
    const char* empty = "the range of variable numbers is empty";
    const char* truncated = "the draws would see only its low 32 bits";
    const Refusal refusals[] = {
        {0, 0, empty},
        {0, 4000, empty},
        {kMaxNumVariables + 1, 4000, empty},
        {std::uint64_t{1} << 31, 1, empty},
        {(std::uint64_t{1} << 32) - 1, 1, empty},
        {std::uint64_t{1} << 32, 0, empty},
        {(std::uint64_t{1} << 32) + 20, 4000, truncated},
        {UINT64_MAX, 4000, empty},
        {UINT64_MAX - (std::uint64_t{1} << 32) + 21, 4000, truncated},
    };
    for (const Refusal& refusal : refusals) {
        std::string message = failure_message(
            [&] { generate_instance(Seed{}, {refusal.num_variables, refusal.clause_ratio}); });
        EXPECT_THAT(message, HasSubstr("num_variables must be between 1 and 2147483646, got " +
                                       std::to_string(refusal.num_variables)));
        EXPECT_THAT(message, HasSubstr(refusal.reason));
        // The check and the flat draw refuse in the same words, before any storage is sized.
        const Track track{refusal.num_variables, refusal.clause_ratio};
        EXPECT_EQ(failure_message([&] { check_track(track); }), message);
        EXPECT_EQ(failure_message([&] { draw_literals_into(Seed{}, track, {}); }), message);
    }
}

TEST(GeneratorTest, AcceptsTheVariableCountsAtTheLimits) {
    for (std::uint64_t n : {std::uint64_t{1}, kMaxNumVariables}) {
        EXPECT_EQ(failure_message([&] { check_track({n, UINT32_MAX}); }), "no failure") << n;
    }
}

} // namespace
