// A given number of the search's moves from a built state, with no budget of their own: what a
// cache simulator measures, one run with F moves against one with 2F, so that the difference is
// the moves alone. The moves are the search's own: the same scratch lists and the same choices
// of how a move reaches the clause words and finds its clause as run_search makes, so that F
// moves here leave the state that a search with a budget of F flips leaves.
#pragma once

#include "core/list.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/flat_formula.h"
#include "src/satisfiability/talvex/flip_step.h"
#include "src/satisfiability/talvex/random_stream.h"

#include <cstdint>

namespace vek::bench {

namespace talvex = algorithms::satisfiability::talvex;

template <talvex::Reach kReach, talvex::Shape kShape, class Layout>
std::uint64_t move_until(talvex::SearchState<Layout>& state, std::uint64_t moves) {
    std::uint64_t made = 0;
    bool unsatisfied = !state.indexes.unsat_list.empty();
    while (unsatisfied && made != moves) {
        unsatisfied = talvex::flip_step<Layout, kReach, kShape>(state);
        ++made;
    }
    return made;
}

// Makes `moves` moves, or fewer when no clause is left unsatisfied before; returns how many.
template <class Layout>
std::uint64_t make_moves(const talvex::FlatFormula<typename Layout::Index>& formula,
                         core::List<std::uint8_t>& values, talvex::ClauseIndexes<Layout>& indexes,
                         talvex::RandomStream& stream, std::uint64_t moves) {
    auto candidates = core::List<std::uint32_t>::with_capacity(indexes.longest_clause);
    const talvex::Reach reach = talvex::reach_of(indexes.clause_truth.size());
    auto noted = core::List<typename Layout::Index>::with_capacity(
        reach == talvex::Reach::cache ? indexes.longest_run() : 0);
    talvex::SearchState<Layout> state{formula, values, indexes, stream, candidates, noted};
    using talvex::Reach;
    using talvex::Shape;
    const bool in_threes = talvex::shape_of(formula) == Shape::three;
    if (reach == Reach::cache) {
        return in_threes ? move_until<Reach::cache, Shape::three>(state, moves)
                         : move_until<Reach::cache, Shape::any>(state, moves);
    }
    return in_threes ? move_until<Reach::memory, Shape::three>(state, moves)
                     : move_until<Reach::memory, Shape::any>(state, moves);
}

} // namespace vek::bench
