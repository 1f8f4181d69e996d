// The benchmark's fixed number of moves (bench/fixed_flips.h) against the search itself: F moves
// leave the state that a search with a budget of F flips leaves, and no move follows a solution.
#include "bench/fixed_flips.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"
#include "tests/solver/solver_fixtures.h"
#include "tests/support/random_formula.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;
using vek::challenges::satisfiability::Seed;
using vek::testing::clause_list;
using vek::testing::Clauses;
using vek::testing::vector_of;

struct Formula {
    Clauses clauses;
    std::uint64_t num_variables;
    Seed seed;
};

// Solved by its 245th flip, no sooner (as in the search driver's tests).
const Formula kSolvedAt245{
    vek::testing::random_clauses(189731, 7, 30, 3, 3), 7, {223, 191, 87, 0, 207, 145, 235, 52}};
// Satisfied by any values: no clause is unsatisfied from the start.
const Formula kSatisfiedFromTheStart{{{1, -1, 2}, {-2, 2}}, 2, {1}};

// The state some moves leave, but the values (run_search takes them; the clause words follow
// them): the flips made, the indexes and the stream.
struct After {
    std::uint64_t flips = 0;
    std::vector<std::uint32_t> unsat_list;
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> break_counts;
    std::uint64_t stream = 0;
    bool operator==(const After&) const = default;
};

// The state from which a call's search starts, handed to `moves`, which makes the moves and
// returns how many.
template <class Moves>
After after(const Formula& formula, Moves&& moves) {
    auto clauses = clause_list(formula.clauses);
    const std::uint64_t n = formula.num_variables;
    auto simplified =
        talvex::simplify<std::uint32_t>(clauses, n, talvex::measure_clauses(clauses).literals);
    auto stream = talvex::RandomStream::from_seed(formula.seed);
    auto values = talvex::initial_values(simplified.forced, n, stream);
    auto indexes = talvex::build_indexes<talvex::NarrowLayout>(simplified.formula, values, n);
    After state;
    state.flips = moves(simplified.formula, values, indexes, stream);
    state.unsat_list = vector_of(indexes.unsat_list);
    for (const auto& truth : indexes.clause_truth) {
        state.words.push_back(truth.word);
    }
    for (const auto& variable : indexes.variables) {
        state.break_counts.push_back(variable.break_count);
    }
    state.stream = stream.state;
    return state;
}

After after_fixed_flips(std::uint64_t flips, const Formula& formula = kSolvedAt245) {
    return after(formula, [&](const auto& formula, auto& values, auto& indexes, auto& stream) {
        return vek::bench::make_moves(formula, values, indexes, stream, flips);
    });
}

// A search whose budget, 35 flips per variable, is `budget_variables` variables' worth.
After after_search(std::uint64_t budget_variables) {
    return after(kSolvedAt245, [&](const auto& formula, auto& values, auto& indexes, auto& stream) {
        vek::testing::ReportCollector collector;
        return talvex::run_search(formula, std::move(values), indexes, stream, budget_variables,
                                  collector.callback())
            .flips;
    });
}

TEST(FixedFlipsTest, MakesTheMovesOfASearchWithThatBudget) {
    for (std::uint64_t budget_variables = 1; budget_variables <= kSolvedAt245.num_variables;
         ++budget_variables) {
        const std::uint64_t flips = talvex::flip_budget(budget_variables);
        SCOPED_TRACE(std::to_string(flips) + " flips");
        const After fixed = after_fixed_flips(flips);
        EXPECT_EQ(fixed.flips, flips);
        EXPECT_EQ(fixed, after_search(budget_variables));
    }
}

TEST(FixedFlipsTest, StopsAtASolution) {
    const After fixed = after_fixed_flips(1000);
    EXPECT_EQ(fixed.flips, 245u);
    EXPECT_TRUE(fixed.unsat_list.empty());
    EXPECT_EQ(fixed, after_search(kSolvedAt245.num_variables));
    EXPECT_FALSE(after_fixed_flips(244).unsat_list.empty()) << "solved by the 245th, no sooner";
    EXPECT_EQ(after_fixed_flips(5, kSatisfiedFromTheStart).flips, 0u);
}

} // namespace
