// The search loop on the plain build: how many flips a run makes, when the second report comes,
// and the exact sequence of storage requests of a whole call.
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

#include <ostream>
#include <utility>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Challenge;
using vek::challenges::satisfiability::Seed;
using vek::testing::clause_list;
using vek::testing::Clauses;
using vek::testing::HeapEvent;
using vek::testing::ReportCollector;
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
    auto simplified = talvex::simplify(clauses, c.num_variables);
    ASSERT_FALSE(simplified.unsatisfiable);
    auto stream = talvex::RandomStream::from_seed(c.seed);
    auto values = talvex::initial_values(simplified.forced, c.num_variables, stream);
    auto indexes =
        talvex::build_indexes<std::uint32_t>(simplified.formula, values, c.num_variables);
    ReportCollector collector;
    talvex::SearchOutcome outcome =
        talvex::run_search(simplified.formula, std::move(values), indexes, stream, c.num_variables,
                           collector.callback());
    EXPECT_EQ(outcome.flips, c.flips);
    EXPECT_EQ(outcome.solved, !c.second_report.empty());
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

struct Request {
    HeapEvent::Kind kind;
    std::uint64_t size;
    bool operator==(const Request&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Request& request) {
    return out << static_cast<int>(request.kind) << ":" << request.size;
}

// Everything but releases, in order; the host reads the memory counters this sequence makes.
TEST(SearchDriverStorageTest, AWholeCallRequestsExactlyThisStorage) {
    Challenge challenge{clause_list(kFourVariables), kSeedOneToEight, 4};
    ReportCollector collector;
    vek::testing::clear_heap_events();
    talvex::solve_challenge(challenge, collector.callback(), nullptr);
    std::vector<Request> requests;
    std::int64_t balance = 0;
    for (const HeapEvent& event : vek::testing::heap_events()) {
        if (event.kind == HeapEvent::Kind::release) {
            balance -= static_cast<std::int64_t>(event.size);
            continue;
        }
        requests.push_back({event.kind, event.size});
        balance += static_cast<std::int64_t>(event.size - event.old_size);
    }
    using K = HeapEvent::Kind;
    const std::vector<Request> expected = {
        {K::allocate_zeroed, 4},                     // the all-false report
        {K::allocate_zeroed, 4},                     // forced true
        {K::allocate_zeroed, 4},                     // forced false
        {K::allocate, 96},                           // the copy of the clause list
        {K::allocate, 12},        {K::allocate, 8},  // and of each clause
        {K::allocate, 12},        {K::allocate, 12}, //
        {K::allocate, 96},                           // the first pass's output
        {K::allocate, 12},        {K::allocate, 8},  // a scratch clause per clause
        {K::allocate, 12},        {K::allocate, 12}, //
        {K::allocate_zeroed, 4},                     // starting values
        {K::allocate, 96},        {K::allocate, 96}, // the two occurrence tables
        {K::allocate, 8},         {K::allocate, 8},  // 4 / 4 + 1 entries per used list,
        {K::allocate, 8},         {K::allocate, 8},  // in the order of first use:
        {K::allocate, 8},         {K::allocate, 8},  // +3 -1 -4 +2 -3 +1 +4
        {K::allocate, 8},                            //
        {K::allocate_zeroed, 32},                    // true counts, with their variables
        {K::reallocate, 16},                         // +3 takes its third clause
        {K::allocate, 16},                           // unsat_list
        {K::allocate_zeroed, 16},                    // unsat_position
        {K::allocate_zeroed, 16},                    // break counts
        {K::allocate, 8},                            // the one move's candidates
    };
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(balance, 0) << "everything is released";
    EXPECT_EQ(collector.reports(), (Reports{{0, 0, 0, 0}, {1, 1, 1, 1}}));
}

} // namespace
