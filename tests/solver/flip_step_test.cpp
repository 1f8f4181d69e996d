// One move of the search from a given state, and moves compared with the reference model.
#include "src/satisfiability/talvex/flip_step.h"
#include "src/satisfiability/talvex/literal.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/simplify.h"
#include "tests/solver/reference_solver.h"
#include "tests/solver/solver_fixtures.h"
#include "tests/support/random_formula.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using vek::algorithms::satisfiability::talvex::build_indexes;
using vek::algorithms::satisfiability::talvex::flip_step;
using vek::algorithms::satisfiability::talvex::initial_values;
using vek::algorithms::satisfiability::talvex::measure_clauses;
using vek::algorithms::satisfiability::talvex::NarrowLayout;
using vek::algorithms::satisfiability::talvex::RandomStream;
using vek::algorithms::satisfiability::talvex::Reach;
using vek::algorithms::satisfiability::talvex::SearchState;
using vek::algorithms::satisfiability::talvex::Shape;
using vek::algorithms::satisfiability::talvex::shape_of;
using vek::algorithms::satisfiability::talvex::simplify;
using vek::algorithms::satisfiability::talvex::WideLayout;
using vek::algorithms::satisfiability::talvex::WideLayout64;
using vek::testing::clause_list;
using vek::testing::Clauses;
using vek::testing::clauses_of;
using vek::testing::flat_formula;
using vek::testing::list_of;
using vek::testing::vector_of;
using Bytes = std::vector<std::uint8_t>;

// Under the values {1, 0, 0, 1} only clause 0 is unsatisfied and each other clause has one true
// literal: -3 in clause 1, 1 in clause 2 and 4 in clause 3. Flipping any variable of clause 0
// therefore breaks exactly one clause, and no flip is free.
const Clauses kFourVariables = {{3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}};

// A move's starting point and what it must leave. state is the random stream's state before the
// move, and draws is how many numbers the move may take from it, so a move that reaches the right
// values with a draw too many still fails.
struct MoveCase {
    const char* name;
    Clauses formula;
    Bytes values;
    std::uint64_t state;
    Bytes values_after;
    std::vector<std::uint64_t> true_count_after;
    std::vector<std::uint32_t> unsat_after;
    int draws;
    friend void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }
};

class FlipStepTest : public ::testing::TestWithParam<MoveCase> {};

// Makes the move of `c` the way of kReach and checks what it left.
template <Reach kReach>
void expect_move(const MoveCase& c) {
    // Names the way in failure messages, as both ways run within the same test.
    SCOPED_TRACE(kReach == Reach::cache ? "in the caches" : "out in memory");
    // Everything is built anew for each way, since the build rewrites the literals and the move
    // changes values, indexes and stream.
    auto formula = flat_formula(c.formula);
    auto values = list_of(c.values);
    auto indexes = build_indexes<NarrowLayout>(formula, values, c.values.size());
    RandomStream stream{c.state};
    // The two work lists get their room up front: one entry per literal of the longest clause for
    // the candidates, and the longest run of occurrences for the noted clauses.
    auto candidates = vek::core::List<std::uint32_t>::with_capacity(indexes.longest_clause);
    auto noted = vek::core::List<std::uint32_t>::with_capacity(indexes.longest_run());
    SearchState<NarrowLayout> state{formula, values, indexes, stream, candidates, noted};
    // The shape is a template argument of flip_step and must agree with how the formula is stored.
    // kFourVariables has 11 literals, one short of the 12 places that four clauses in threes would
    // take.
    ASSERT_EQ(shape_of(formula), Shape::any) << "the fixture's formula has no room for threes";
    // flip_step returns whether a clause is still unsatisfied after the move, so false is expected
    // exactly when the list ends up empty.
    EXPECT_EQ((flip_step<NarrowLayout, kReach, Shape::any>(state)), !c.unsat_after.empty());
    EXPECT_EQ(vector_of(values), c.values_after);
    EXPECT_EQ(vek::testing::true_counts_of(indexes), c.true_count_after);
    EXPECT_EQ(vector_of(indexes.unsat_list), c.unsat_after);
    // Replays the expected number of draws on a second stream from the same start. Equal states at
    // the end mean that the move consumed just that many.
    RandomStream expected{c.state};
    for (int i = 0; i < c.draws; ++i) {
        expected.next_draw();
    }
    EXPECT_EQ(stream.state, expected.state);
}

// Both ways must give the same result from the same case, down to the order of the unsatisfied
// list.
TEST_P(FlipStepTest, FlipsOneVariableOfTheFirstUnsatisfiedClause) {
    expect_move<Reach::cache>(GetParam());
    expect_move<Reach::memory>(GetParam());
}

// The number of draws depends on the free flips, those that break no clause: none takes two draws,
// one takes none and several take one. In the fourth case clause {2, 3} is unsatisfied; flipping
// variable 1 is free because clause 0 has two true literals, while flipping variable 2 would break
// clause 2.
INSTANTIATE_TEST_SUITE_P(
    Moves, FlipStepTest,
    ::testing::Values(
        // Every variable of clause 0 breaks one clause: candidates [2, 0, 3]. Variable 3 goes
        // true, clause 1 is appended before clause 0 leaves and takes its place.
        MoveCase{"greedy_false_to_true",
                 kFourVariables,
                 {1, 0, 0, 1},
                 578437695752307201u,
                 {1, 0, 1, 1},
                 {1, 0, 2, 2},
                 {1},
                 2},
        // Literal -1 is picked at random: clause 0 leaves before clause 2 is appended.
        MoveCase{"random_walk_true_to_false",
                 kFourVariables,
                 {1, 0, 0, 1},
                 1,
                 {0, 0, 0, 1},
                 {1, 1, 0, 2},
                 {2},
                 2},
        MoveCase{"zero_stream_walks_to_the_first_literal",
                 kFourVariables,
                 {1, 0, 0, 1},
                 0,
                 {1, 0, 1, 1},
                 {1, 0, 2, 2},
                 {1},
                 2},
        MoveCase{"single_free_flip_draws_nothing",
                 {{1, -2}, {2, 3}, {-1, -3}},
                 {1, 0, 0},
                 1,
                 {1, 1, 0},
                 {1, 1, 1},
                 {},
                 0},
        MoveCase{"several_free_flips_draw_once", {{1, 2}}, {0, 0}, 1, {0, 1}, {1}, {}, 1},
        MoveCase{"several_free_flips_zero_stream", {{1, 2}}, {0, 0}, 0, {1, 0}, {1}, {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The break count of every variable in the reference state: the clauses whose only true literal
// is one of the variable's.
std::vector<std::uint64_t> break_counts_of(const vek::testing::ReferenceState& reference) {
    // Counted from scratch out of the reference's signed literals, so it can expose an error in
    // the counts that the search keeps up to date from move to move.
    std::vector<std::uint64_t> counts(reference.values.size(), 0);
    for (std::size_t clause = 0; clause < reference.formula.size(); ++clause) {
        // With two or more true literals no single flip breaks the clause, and with none it is
        // broken already.
        if (reference.true_count[clause] != 1) {
            continue;
        }
        for (std::int32_t literal : reference.formula[clause]) {
            std::uint32_t variable =
                vek::algorithms::satisfiability::talvex::variable_index(literal);
            // A positive literal is true at value 1 and a negative one at 0. As the clause's true
            // count is 1, this finds the one variable that holds it.
            if ((literal > 0) == (reference.values[variable] == 1)) {
                ++counts[variable];
            }
        }
    }
    return counts;
}

// Simplifies a random formula, draws its starting values and then compares every move with the
// reference model: values, counts, the order of the unsatisfied list and the stream. The moves
// are made in the shape the built formula has, as the search makes them.
template <class Layout, Reach kReach, Shape kShape>
void expect_moves_match_reference(std::uint64_t seed, std::uint64_t num_variables,
                                  std::uint64_t num_clauses, std::uint32_t min_length,
                                  std::uint32_t max_length) {
    // Gives the seed and the combination at hand, since the same test body runs for many of them.
    SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(num_variables) +
                 ", count bits " + std::to_string(Layout::kCountBits) +
                 (kReach == Reach::cache ? ", in the caches" : ", out in memory") +
                 (kShape == Shape::three ? ", clauses of three" : ", clauses of any length"));
    auto clauses = clause_list(
        vek::testing::random_clauses(seed, num_variables, num_clauses, min_length, max_length));
    auto simplified =
        simplify<typename Layout::Index>(clauses, num_variables, measure_clauses(clauses).literals);
    // Such a formula has no search to compare.
    if (simplified.unsatisfiable) {
        return;
    }
    // Setting the lowest bit keeps the stream from starting at state 0; seed 2, for instance,
    // starts it at 3.
    RandomStream stream{seed | 1};
    auto values = initial_values(simplified.forced, num_variables, stream);
    // Taken before build_indexes, which replaces the signed literals by variable indices, and
    // after initial_values, so that the reference continues from the same stream state as the
    // search.
    auto reference = vek::testing::ReferenceState::build(
        clauses_of(simplified.formula), vector_of(values), num_variables, stream.state);
    auto indexes = build_indexes<Layout>(simplified.formula, values, num_variables);
    // The build decides the shape, so it can be asked only now. A formula of the other shape is
    // left to the instantiation made for it.
    if (shape_of(simplified.formula) != kShape) {
        return;
    }
    auto candidates = vek::core::List<std::uint32_t>::with_capacity(indexes.longest_clause);
    auto noted = vek::core::List<typename Layout::Index>::with_capacity(indexes.longest_run());
    SearchState<Layout> state{simplified.formula, values, indexes, stream, candidates, noted};
    // Ends at a solution or after 2000 moves. Everything is compared after each move, and the
    // first difference ends this run, so the reported move is the one that went wrong and not a
    // later consequence.
    for (int move = 0; move < 2000 && !reference.unsat_list.empty(); ++move) {
        ASSERT_FALSE(indexes.unsat_list.empty());
        bool still_unsatisfied = flip_step<Layout, kReach, kShape>(state);
        reference.flip_step();
        ASSERT_EQ(still_unsatisfied, !reference.unsat_list.empty()) << "move " << move;
        ASSERT_EQ(vector_of(values), reference.values) << "move " << move;
        // Widened to 64 bits because the element type depends on the layout, while the reference
        // has one type for all.
        ASSERT_EQ(std::vector<std::uint64_t>(indexes.unsat_list.begin(), indexes.unsat_list.end()),
                  reference.unsat_list)
            << "move " << move;
        ASSERT_EQ(vek::testing::true_counts_of(indexes), reference.true_count) << "move " << move;
        ASSERT_EQ(stream.state, reference.rng_state) << "move " << move;
        ASSERT_EQ(vek::testing::break_counts_of(indexes), break_counts_of(reference))
            << "move " << move;
    }
    // Also covers a formula with no unsatisfied clause at the start, for which the loop makes no
    // move.
    EXPECT_EQ(indexes.unsat_list.empty(), reference.unsat_list.empty());
}

// The same moves in every layout that holds the formula, made either way, finding clauses either
// way.
template <class... Layouts>
void expect_moves_match_reference_in(std::uint64_t seed, std::uint64_t num_variables,
                                     std::uint64_t num_clauses, std::uint32_t min_length,
                                     std::uint32_t max_length) {
    // The shape is a template parameter of the lambda, and each fold over the comma operator runs
    // the layouts one after the other. Each run generates its formula again from the seed, so none
    // sees literals or values changed by another.
    auto each_way = [&]<Shape kShape>() {
        (expect_moves_match_reference<Layouts, Reach::cache, kShape>(
             seed, num_variables, num_clauses, min_length, max_length),
         ...);
        (expect_moves_match_reference<Layouts, Reach::memory, kShape>(
             seed, num_variables, num_clauses, min_length, max_length),
         ...);
    };
    // The shape cannot be deduced from an argument, hence the explicit call of operator(). Both
    // shapes are tried for every formula, and the one that does not match returns before its first
    // move.
    each_way.template operator()<Shape::any>();
    each_way.template operator()<Shape::three>();
}

// The offsets of 1000 to 4000 give the groups separate seeds. In the first group seed 1 means 23
// variables and 96 clauses, as 966 / 10 is rounded down, and seed 40 means 140 and 588.
TEST(FlipStepTrajectoryTest, EveryMoveMatchesTheReference) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        expect_moves_match_reference_in<NarrowLayout, WideLayout>(seed, 20 + seed * 3,
                                                                  (20 + seed * 3) * 42 / 10, 3, 3);
        // The group that takes the 64-bit clause indices through whole searches, on clauses of
        // mixed length.
        expect_moves_match_reference_in<NarrowLayout, WideLayout64>(seed + 1000, 30, 75, 2, 5);
        // Clauses of 1 to 8 literals over few variables: repeats, complements and units.
        expect_moves_match_reference_in<NarrowLayout, WideLayout>(seed + 2000, 12 + seed,
                                                                  3 * (12 + seed), 1, 8);
    }
    // Larger formulas, with clauses of 2 to 8 literals among them.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        // Up to 4000 variables and 17200 clauses of three literals, where the 2000 moves may end
        // before a solution is found.
        expect_moves_match_reference_in<NarrowLayout, WideLayout>(seed + 3000, 1000 * seed,
                                                                  4300 * seed, 3, 3);
        expect_moves_match_reference_in<NarrowLayout, WideLayout>(seed + 4000, 500 * seed,
                                                                  1500 * seed, 2, 8);
    }
}

} // namespace
