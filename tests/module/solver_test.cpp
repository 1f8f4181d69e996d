// The solver as a host sees it through the real module: the reports of whole calls, the index
// error, and on generated random 3-SAT challenges agreement with the reference model,
// repeatability, and the memory counters.
#include "host/loader/module_loader.h"
#include "tests/solver/reference_solver.h"
#include "tests/support/random_formula.h"
#include "tests/support/test_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using ::testing::HasSubstr;
using vek::host::CallOptions;
using vek::host::CallOutcome;
using vek::host::ChallengeData;
using vek::host::LoadedModule;
using Reports = std::vector<std::vector<std::uint8_t>>;
using Clauses = std::vector<std::vector<std::int32_t>>;
using Seed = std::array<std::uint8_t, 32>;

constexpr const char* kPanic = "Panic occurred calling solve_challenge";
// The remaining 24 bytes are zero. Expected second reports below depend on this seed wherever the
// search draws starting values.
constexpr Seed kSeedOneToEight = {1, 2, 3, 4, 5, 6, 7, 8};

const LoadedModule& module() {
    return vek::testing::test_module();
}

ChallengeData challenge_of(Clauses clauses, std::uint64_t num_variables, Seed seed) {
    ChallengeData challenge;
    challenge.clauses = std::move(clauses);
    challenge.seed = seed;
    challenge.num_variables = num_variables;
    return challenge;
}

struct ReportCase {
    const char* name;
    Clauses clauses;
    std::uint64_t num_variables;
    // The complete expected list in order: all-false first, then the satisfying assignment if one
    // is found. A single entry means the call ends without a solution, which is not an error.
    Reports reports;
    friend void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }
};

class SolverReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(SolverReportTest, ReportsAllFalseThenWhatTheSearchSatisfied) {
    const ReportCase& c = GetParam();
    CallOutcome outcome = module().call(challenge_of(c.clauses, c.num_variables, kSeedOneToEight));
    EXPECT_FALSE(outcome.error_message);
    EXPECT_EQ(outcome.reports, c.reports);
}

// In one_flip only {2, -3} fails at the start, since 2 is false and 3 is true. In
// simplification_solves_everything, -1 makes 1 false, {1, 2} then forces 2, and {-2, 3, 3} forces
// 3, giving {0, 1, 1}. The clause {2, -2, 4} holds for either value of 2, so its literal 4, beyond
// the three variables, causes no index error. The opposite units contradict each other, leaving
// just the first report.
INSTANTIATE_TEST_SUITE_P(
    Challenges, SolverReportTest,
    ::testing::Values(
        // Starting values [1, 0, 1, 1]; one flip of variable 2, which breaks nothing.
        ReportCase{"one_flip",
                   {{3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}},
                   4,
                   {{0, 0, 0, 0}, {1, 1, 1, 1}}},
        ReportCase{
            "unsatisfiable_without_units", {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}}, 2, {{0, 0}}},
        ReportCase{"no_clauses_reports_the_drawn_values", {}, 3, {{0, 0, 0}, {1, 0, 1}}},
        ReportCase{"no_variables", {}, 0, {{}, {}}},
        ReportCase{"opposite_units", {{1}, {-1}}, 1, {{0}}},
        ReportCase{"repeated_literal_forces_a_unit", {{1, 1}}, 1, {{0}, {1}}},
        ReportCase{"simplification_solves_everything",
                   {{1, 2}, {-1}, {-2, 3, 3}, {2, -2, 4}},
                   3,
                   {{0, 0, 0}, {0, 1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IndexErrorCase {
    const char* name;
    Clauses clauses;
    std::uint64_t num_variables;
    const char* message;
    friend void PrintTo(const IndexErrorCase& c, std::ostream* out) { *out << c.name; }
};

class SolverIndexErrorTest : public ::testing::TestWithParam<IndexErrorCase> {};

TEST_P(SolverIndexErrorTest, FailsAfterTheFirstReportAndReleasesEverything) {
    const IndexErrorCase& c = GetParam();
    std::int64_t before = module().figures().current_memory;
    ::testing::internal::CaptureStderr();
    CallOutcome outcome = module().call(challenge_of(c.clauses, c.num_variables, {}));
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.error_message, kPanic);
    // Exactly one report: the bad literal is met after the all-false report and before a second
    // could be made.
    EXPECT_EQ(outcome.reports, Reports{std::vector<std::uint8_t>(c.num_variables, 0)});
    EXPECT_THAT(report, HasSubstr(c.message));
    // The failed call must also give back what it allocated before the error.
    EXPECT_EQ(module().figures().current_memory, before);
}

// The index is the literal's magnitude minus one. Literal 0 therefore wraps to 2^64 - 1, and -4
// gives 3, one past the last of three variables. The smallest literal has magnitude 2147483648,
// which no int32 holds, yet must still give 2147483647; it is written as a subtraction because
// 2147483648 alone does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Literals, SolverIndexErrorTest,
    ::testing::Values(
        IndexErrorCase{"literal_zero",
                       {{0, 1, 2}},
                       3,
                       "index out of bounds: the len is 3 but the index is 18446744073709551615"},
        IndexErrorCase{"beyond_the_variables_after_a_pass",
                       {{1, 2}, {-1}, {2, -4}},
                       3,
                       "index out of bounds: the len is 3 but the index is 3"},
        IndexErrorCase{"smallest_literal",
                       {{1, -2147483647 - 1}},
                       2,
                       "index out of bounds: the len is 2 but the index is 2147483647"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty clause makes the result false, an empty clause list makes it true. A literal of 0 or
// beyond the assignment makes at() throw.
bool satisfies(const Clauses& clauses, const std::vector<std::uint8_t>& assignment) {
    for (const auto& clause : clauses) {
        bool satisfied = false;
        for (std::int32_t literal : clause) {
            std::uint8_t value = assignment.at(static_cast<std::size_t>(std::abs(literal) - 1));
            // True when sign and value agree: -2 with value 0 compares false with false and so
            // satisfies the clause.
            satisfied = satisfied || (literal > 0) == (value == 1);
        }
        if (!satisfied) {
            return false;
        }
    }
    return true;
}

// Random 3-SAT challenges from n = 5 to n = 300 around and below the threshold ratio.
ChallengeData random_challenge(std::uint64_t index) {
    // The index is the generator's seed, so the number in a failure's trace is enough to rebuild
    // its challenge. Reordering the draws below would change every challenge.
    vek::testing::SplitMix64 random(index);
    std::uint64_t num_variables = 5 + random.below(296);
    std::uint64_t ratio_thousandths = 3000 + random.below(1500);
    Seed seed{};
    for (auto& byte : seed) {
        byte = static_cast<std::uint8_t>(random.next());
    }
    // The clause count rounds down: 5 variables at 3999 thousandths give 19995 / 1000 = 19
    // clauses.
    return challenge_of(vek::testing::random_clauses(random.next(), num_variables,
                                                     num_variables * ratio_thousandths / 1000, 3,
                                                     3),
                        num_variables, seed);
}

TEST(SolverRandomChallengeTest, MatchesTheReferenceRepeatsAndIgnoresWhatItMustIgnore) {
    constexpr std::uint64_t kChallenges = 240;
    std::uint64_t solved = 0;
    for (std::uint64_t index = 0; index < kChallenges; ++index) {
        SCOPED_TRACE("challenge " + std::to_string(index));
        ChallengeData challenge = random_challenge(index);
        std::int64_t before = module().figures().current_memory;
        CallOutcome outcome = module().call(challenge);
        ASSERT_FALSE(outcome.error_message);
        EXPECT_EQ(module().figures().current_memory, before);
        ASSERT_GE(outcome.reports.size(), 1u);
        EXPECT_EQ(outcome.reports[0], std::vector<std::uint8_t>(challenge.num_variables, 0));
        // One report alone means the search gave up, which is allowed here as long as the
        // reference gives up too.
        if (outcome.reports.size() == 2) {
            ++solved;
            // Checked against the clauses themselves, because agreement with the reference would
            // not reveal a mistake both share.
            EXPECT_TRUE(satisfies(challenge.clauses, outcome.reports[1]));
        }
        EXPECT_EQ(outcome.reports, vek::testing::reference_solve(
                                       challenge.clauses, challenge.num_variables, challenge.seed)
                                       .reports);

        EXPECT_EQ(module().call(challenge).reports, outcome.reports) << "a second call";
        ChallengeData reseeded = challenge;
        for (std::size_t byte = 8; byte < 32; ++byte) {
            // XOR with a nonzero constant changes every one of these bytes, while bytes 0 to 7
            // stay as they were.
            reseeded.seed[byte] ^= 0x5a;
        }
        EXPECT_EQ(module().call(reseeded).reports, outcome.reports) << "seed bytes 8 to 31";
        EXPECT_EQ(module().call(challenge, CallOptions{"{}", std::nullopt, false}).reports,
                  outcome.reports)
            << "an empty hyperparameter object";
    }
    // Enough of the runs reach the second report for its check to mean something.
    EXPECT_GT(solved, kChallenges / 2);
}

TEST(SolverRandomChallengeTest, ReportsTheAssignmentFoundByTheFlipThatSpendsTheBudget) {
    Clauses clauses = vek::testing::random_clauses(189731, 7, 30, 3, 3);
    Seed seed = {223, 191, 87, 0, 207, 145, 235, 52};
    vek::testing::ReferenceRun reference = vek::testing::reference_solve(clauses, 7, seed);
    // The reference spends the entire budget, 35 flips for each of 7 variables or 245 in all, and
    // its last flip satisfies the formula.
    ASSERT_EQ(reference.flips, 35u * 7) << "the challenge no longer exercises the last flip";
    CallOutcome outcome = module().call(challenge_of(clauses, 7, seed));
    // A solver that gave up on reaching the limit without looking at the result of flip 245 would
    // deliver only the all-false report.
    ASSERT_EQ(outcome.reports.size(), 2u);
    EXPECT_EQ(outcome.reports, reference.reports);
    EXPECT_TRUE(satisfies(clauses, outcome.reports[1]));
}

} // namespace
