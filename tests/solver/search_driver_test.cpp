// The search loop on the plain build: how many flips a run makes, when the second report comes,
// whole calls compared with the reference model, and the storage requests of a whole call.
#include "core/failure_payload.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/mod.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"
#include "tests/solver/reference_solver.h"
#include "tests/solver/solver_fixtures.h"
#include "tests/support/random_formula.h"
#include "tests/support/recording_heap.h"

#include <gtest/gtest.h>
#include <talvex/module.h>

#include <climits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Seed;
using vek::testing::clause_list;
using vek::testing::Clauses;
using vek::testing::HeapEvent;
using vek::testing::ReportCollector;
using vek::testing::SplitMix64;
using Reports = std::vector<std::vector<std::uint8_t>>;

constexpr Seed kSeedOneToEight = {1, 2, 3, 4, 5, 6, 7, 8};
const Clauses kFourVariables = {{3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}};

// A random 3-SAT challenge that the search solves with exactly its last budgeted flip.
const Clauses kSolvedOnTheLastFlip = vek::testing::random_clauses(189731, 7, 30, 3, 3);
constexpr Seed kSeedForTheLastFlip = {223, 191, 87, 0, 207, 145, 235, 52};

struct SearchCase {
    const char* name;
    Clauses clauses;
    std::uint64_t num_variables;
    Seed seed;
    std::uint64_t flips;
    Reports second_report; // empty or one assignment
    friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }
};

class SearchDriverTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchDriverTest, FlipsUntilSolvedOrTheBudgetIsSpent) {
    const SearchCase& c = GetParam();
    auto clauses = clause_list(c.clauses);
    auto simplified = talvex::simplify<std::uint32_t>(clauses, c.num_variables,
                                                      talvex::measure_clauses(clauses).literals);
    ASSERT_FALSE(simplified.unsatisfiable);
    auto stream = talvex::RandomStream::from_seed(c.seed);
    auto values = talvex::initial_values(simplified.forced, c.num_variables, stream);
    auto indexes =
        talvex::build_indexes<talvex::NarrowLayout>(simplified.formula, values, c.num_variables);
    ReportCollector collector;
    talvex::SearchOutcome outcome =
        talvex::run_search(simplified.formula, std::move(values), indexes, stream, c.num_variables,
                           collector.callback());
    EXPECT_EQ(outcome.flips, c.flips);
    EXPECT_EQ(indexes.unsat_list.empty(), !c.second_report.empty());
    EXPECT_EQ(collector.reports(), c.second_report);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchDriverTest,
    ::testing::Values(
        SearchCase{"one_free_flip", kFourVariables, 4, kSeedOneToEight, 1, {{1, 1, 1, 1}}},
        SearchCase{"unsatisfiable_spends_35_flips_per_variable",
                   {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}},
                   2,
                   kSeedOneToEight,
                   70,
                   {}},
        SearchCase{"satisfied_by_the_starting_values", {}, 3, kSeedOneToEight, 0, {{1, 0, 1}}},
        SearchCase{"no_variables", {}, 0, kSeedOneToEight, 0, {{}}},
        SearchCase{
            "solved_by_the_flip_that_spends_the_budget", kSolvedOnTheLastFlip, 7,
            kSeedForTheLastFlip, 245,
            Reports{vek::testing::reference_solve(kSolvedOnTheLastFlip, 7, kSeedForTheLastFlip)
                        .reports.back()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchDriverReferenceTest, TheLastFlipCaseIsOneForTheReferenceToo) {
    auto run = vek::testing::reference_solve(kSolvedOnTheLastFlip, 7, kSeedForTheLastFlip);
    EXPECT_EQ(run.flips, 245u);
    EXPECT_EQ(run.reports.size(), 2u);
}

// Clauses of 0 to 8 literals over n variables, with units at a rate drawn per formula (so that
// some formulas cascade through several passes and others end in a conflict), repeats and
// complements wherever a clause names a variable twice, and now and then one literal outside
// 1..n at any position.
Clauses varied_clauses(SplitMix64& random, std::uint64_t num_variables) {
    const std::uint64_t num_clauses = random.below(5 * num_variables + 2);
    const std::uint64_t unit_per_mille = std::vector<std::uint64_t>{0, 5, 30, 150}[random.below(4)];
    Clauses clauses(num_clauses);
    for (auto& clause : clauses) {
        std::uint64_t length = random.below(1000) < unit_per_mille ? 1 : 2 + random.below(7);
        if (random.below(500) == 0) {
            length = 0;
        }
        for (std::uint64_t i = 0; i < length; ++i) {
            auto variable = static_cast<std::int32_t>(1 + random.below(num_variables));
            clause.push_back(random.below(2) == 0 ? variable : -variable);
        }
    }
    if (num_clauses != 0 && random.below(4) == 0) {
        auto& clause = clauses[random.below(num_clauses)];
        const auto beyond = static_cast<std::int32_t>(num_variables + 1);
        const std::int32_t outside[] = {0, beyond, -beyond, INT_MIN, INT_MAX};
        std::int32_t literal = outside[random.below(5)];
        clause.insert(clause.begin() + static_cast<long>(random.below(clause.size() + 1)), literal);
    }
    return clauses;
}

struct PlainRun {
    Reports reports;
    std::optional<std::string> failure;
};

PlainRun solve_plain(const Clauses& clauses, std::uint64_t num_variables, const Seed& seed) {
    Challenge challenge{clause_list(clauses), seed, num_variables};
    ReportCollector collector;
    PlainRun run;
    ::testing::internal::CaptureStderr();
    try {
        talvex::solve_challenge(challenge, collector.callback(), nullptr);
    } catch (const vek::core::Failure& failure) {
        run.failure = std::string(failure.message.view());
    }
    ::testing::internal::GetCapturedStderr();
    run.reports = collector.reports();
    return run;
}

enum class Ending { index_error, no_second_report, solved };

Ending expect_same_as_reference(const Clauses& clauses, std::uint64_t num_variables,
                                const Seed& seed) {
    std::int64_t before = __curr_memory_usage;
    PlainRun run = solve_plain(clauses, num_variables, seed);
    EXPECT_EQ(__curr_memory_usage, before) << "everything is released, also after a failure";
    vek::testing::ReferenceRun reference =
        vek::testing::reference_solve(clauses, num_variables, seed);
    EXPECT_EQ(run.reports, reference.reports);
    EXPECT_EQ(run.failure.has_value(), reference.index_error.has_value());
    if (run.failure && reference.index_error) {
        EXPECT_EQ(*run.failure, "index out of bounds: the len is " +
                                    std::to_string(reference.index_error->length) +
                                    " but the index is " +
                                    std::to_string(reference.index_error->index));
    }
    if (reference.index_error) {
        return Ending::index_error;
    }
    return reference.reports.size() == 2 ? Ending::solved : Ending::no_second_report;
}

TEST(SolveChallengeReferenceTest, VariedFormulasReportAndFailAsTheReferenceDoes) {
    SplitMix64 random(20261221);
    std::map<Ending, int> endings;
    for (int formula = 0; formula < 400; ++formula) {
        SCOPED_TRACE("formula " + std::to_string(formula));
        std::uint64_t num_variables = 1 + random.below(formula % 50 == 0 ? 3000 : 40);
        Clauses clauses = varied_clauses(random, num_variables);
        Seed seed{};
        for (std::size_t byte = 0; byte < 8; ++byte) {
            seed[byte] = static_cast<std::uint8_t>(random.next());
        }
        ++endings[expect_same_as_reference(clauses, num_variables, seed)];
    }
    // Every way a call can end is exercised often enough to mean something.
    EXPECT_GE(endings[Ending::index_error], 40);
    EXPECT_GE(endings[Ending::no_second_report], 40);
    EXPECT_GE(endings[Ending::solved], 40);
}

// Random 3-SAT formulas with one long clause of distinct variables, one literal short of, as long
// as, or longer than the narrow word counts: the calls take either layout and report as the
// reference does.
TEST(SolveChallengeReferenceTest, LongestClausesOnEitherSideOfTheNarrowWordReportAlike) {
    constexpr std::uint64_t kVariables = 300;
    for (std::int32_t longest : {254, 255, 256, 290}) {
        for (std::uint64_t draw = 1; draw <= 4; ++draw) {
            SCOPED_TRACE("longest " + std::to_string(longest) + ", draw " + std::to_string(draw));
            Clauses clauses =
                vek::testing::random_clauses(draw * 1000 + longest, kVariables, 1200, 3, 3);
            std::vector<std::int32_t> long_clause;
            for (std::int32_t variable = 1; variable <= longest; ++variable) {
                long_clause.push_back(variable % 2 == 0 ? variable : -variable);
            }
            clauses.insert(clauses.begin() + static_cast<long>(draw * 7), long_clause);
            Seed seed{};
            seed[0] = static_cast<std::uint8_t>(draw);
            seed[1] = static_cast<std::uint8_t>(longest);
            expect_same_as_reference(clauses, kVariables, seed);
        }
    }
}

// Requests other than releases in one whole call, and the balance of bytes they leave.
struct StorageUse {
    std::uint64_t requests = 0;
    std::int64_t balance = 0;
};

StorageUse storage_of_call(const Clauses& clauses, std::uint64_t num_variables, Seed seed) {
    Challenge challenge{clause_list(clauses), seed, num_variables};
    ReportCollector collector;
    vek::testing::clear_heap_events();
    talvex::solve_challenge(challenge, collector.callback(), nullptr);
    StorageUse use;
    for (const HeapEvent& event : vek::testing::heap_events()) {
        if (event.kind == HeapEvent::Kind::release) {
            use.balance -= static_cast<std::int64_t>(event.size);
            continue;
        }
        ++use.requests;
        use.balance += static_cast<std::int64_t>(event.size - event.old_size);
    }
    return use;
}

// However large the formula, a call makes a bounded number of requests: none per clause,
// variable or move. The counters come back to where they were.
TEST(SearchDriverStorageTest, AWholeCallMakesFewRequestsAndReleasesThemAll) {
    for (std::uint64_t num_variables : {4u, 300u, 3000u}) {
        SCOPED_TRACE("n " + std::to_string(num_variables));
        Clauses clauses = vek::testing::random_clauses(num_variables, num_variables,
                                                       num_variables * 43 / 10, 3, 3);
        const std::int64_t current = __curr_memory_usage;
        const std::int64_t total = __total_memory_usage;
        StorageUse use = storage_of_call(clauses, num_variables, kSeedOneToEight);
        EXPECT_LE(use.requests, 64u);
        EXPECT_EQ(use.balance, 0) << "everything is released";
        EXPECT_EQ(__curr_memory_usage, current);
        EXPECT_GT(__total_memory_usage, total);
    }
}

} // namespace
