// One move of the search: a focused random walk scored by break counts. The move works on the
// clause at position 0 of unsat_list, scores each of its variables by the number of clauses that
// flipping it would leave with no true literal, and flips a best-scoring variable, or on the
// noise draw a random variable of the clause; a variable that breaks nothing is always taken.
#pragma once

#include "core/list.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/flat_formula.h"
#include "src/satisfiability/talvex/random_stream.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

// Draws below this take the random-walk branch of a move whose best break count is not 0.
inline constexpr std::uint64_t kRandomWalkBelow = 9223372036854775807u; // 2^63 - 1

// What every move reads and changes. `candidates` is the moves' scratch list of best-scoring
// variables, made once with room for the longest clause, and `noted` their scratch list of the
// clauses of one occurrence run that leave or join the unsatisfied set, made once with room for
// the longest run where the search works in the caches (see Reach): a move allocates nothing.
template <class Layout>
struct SearchState {
    const FlatFormula<typename Layout::Index>& formula;
    core::List<std::uint8_t>& values;
    ClauseIndexes<Layout>& indexes;
    RandomStream& stream;
    core::List<std::uint32_t>& candidates;
    core::List<typename Layout::Index>& noted;
};

// Where the clause words that a flip visits are found, which decides how it visits them. Out in
// memory, each visit asks for the clause a few visits ahead, and each case of a clause's update
// takes a branch of its own, which costs fuel only where it is taken. In the caches, no visit asks
// ahead and no visit branches: the cases of an update are about as likely as each other, and a
// search there is bound by the guesses between them that go wrong, not by waiting for memory.
// Every visit then runs the same steps, masked by the clause's true count, and the clauses that
// leave or join the unsatisfied set are noted and moved after the run. The move is the same
// either way.
enum class Reach { cache, memory };

// The most clauses for which a search counts on the caches (about 500,000 variables at 4.2
// clauses per variable). Below it the branch-free update is the faster; far above it the search
// waits on memory whatever it does, and its visits then cost only the fuel of the cases taken.
inline constexpr std::uint64_t kMostClausesInCache = std::uint64_t{1} << 21;

constexpr Reach reach_of(std::uint64_t num_clauses) noexcept {
    return num_clauses <= kMostClausesInCache ? Reach::cache : Reach::memory;
}

// How the search finds the variables of a clause: through its offset, or, in a formula laid out
// in threes (FlatFormula::in_threes), at three times its index, with no read of an offset.
enum class Shape { any, three };

template <class Index>
Shape shape_of(const FlatFormula<Index>& formula) noexcept {
    return formula.in_threes ? Shape::three : Shape::any;
}

// Performs one move; unsat_list must not be empty. Exactly one variable of the chosen clause
// changes its value, the invariants of the indexes hold again, and the stream has advanced by
// 0 draws (one variable breaks nothing), 1 draw (several do) or 2 draws (every variable breaks
// something). Returns whether some clause is still unsatisfied: the move tests that anyway,
// and the search then need not test it again.
//
// Kept out of line: the metering debits fuel when a function returns, so every move debits it.
template <class Layout, Reach kReach, Shape kShape>
[[gnu::noinline]] bool flip_step(SearchState<Layout>& state);

extern template bool flip_step<NarrowLayout, Reach::cache, Shape::any>(SearchState<NarrowLayout>&);
extern template bool
flip_step<NarrowLayout, Reach::cache, Shape::three>(SearchState<NarrowLayout>&);
extern template bool flip_step<NarrowLayout, Reach::memory, Shape::any>(SearchState<NarrowLayout>&);
extern template bool
flip_step<NarrowLayout, Reach::memory, Shape::three>(SearchState<NarrowLayout>&);
extern template bool flip_step<WideLayout, Reach::cache, Shape::any>(SearchState<WideLayout>&);
extern template bool flip_step<WideLayout, Reach::cache, Shape::three>(SearchState<WideLayout>&);
extern template bool flip_step<WideLayout, Reach::memory, Shape::any>(SearchState<WideLayout>&);
extern template bool flip_step<WideLayout, Reach::memory, Shape::three>(SearchState<WideLayout>&);
extern template bool flip_step<WideLayout64, Reach::cache, Shape::any>(SearchState<WideLayout64>&);
extern template bool
flip_step<WideLayout64, Reach::cache, Shape::three>(SearchState<WideLayout64>&);
extern template bool flip_step<WideLayout64, Reach::memory, Shape::any>(SearchState<WideLayout64>&);
extern template bool
flip_step<WideLayout64, Reach::memory, Shape::three>(SearchState<WideLayout64>&);

} // namespace vek::algorithms::satisfiability::talvex
