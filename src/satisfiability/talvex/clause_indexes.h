// The state that answers, at every move of the search, which clauses are unsatisfied, how many
// true literals each clause has, and in which clauses a variable occurs with a given sign.
//
// Invariants after building and after every completed flip:
// 1. clause_truth[c].true_count is the number of literals of clause c that are true under the
//    values, and clause_truth[c].true_variables the exclusive-or of their variable indices;
// 2. clause c is in unsat_list exactly when its true count is 0, and at most once;
// 3. unsat_position[unsat_list[p]] == p for every position p;
// 4. break_count[v] is the number of clauses whose only true literal is one of variable v: the
//    clauses that flipping v would leave with no true literal.
// The order of unsat_list decides the trajectory of the search (it always works on position 0),
// so building appends in ascending clause order and removal swaps the last entry into the hole.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "core/list.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Clause;

// The true literals of one clause. A clause of the simplified formula has at most one literal per
// variable, and variables are numbered below 2^31, so 32 bits hold both fields. When the count is
// 1, `true_variables` names the variable of the only true literal: this is what keeps the break
// counts up to date in constant time per clause.
struct ClauseTruth {
    std::uint32_t true_count = 0;
    std::uint32_t true_variables = 0; // exclusive-or of the true literals' variable indices
};

// `ClauseIndex` is the width of a clause index: 32 bits whenever the formula has fewer than 2^32
// clauses (halving the bytes the search touches), 64 bits otherwise.
template <class ClauseIndex>
struct ClauseIndexes {
    // Entry v lists, in ascending order, the clauses in which variable v occurs positively
    // (negatively).
    core::List<core::List<ClauseIndex>> pos_occurrences;
    core::List<core::List<ClauseIndex>> neg_occurrences;
    // Entry c: the true count of clause c, with the variables of its true literals.
    core::List<ClauseTruth> clause_truth;
    core::List<ClauseIndex> unsat_list;
    // A direct-address table over clause indices: entry c is the position of clause c in
    // unsat_list while c is there, and meaningless otherwise.
    core::List<ClauseIndex> unsat_position;
    // Entry v: the break count of variable v, kept exact flip by flip, so that scoring a variable
    // is one read instead of a scan of its occurrences.
    core::List<ClauseIndex> break_count;

    // Appends `clause`, which must not be in the set, to unsat_list.
    void mark_unsat(ClauseIndex clause) {
        unsat_position.data()[clause] = static_cast<ClauseIndex>(unsat_list.size());
        unsat_list.push(clause);
    }

    // Removes `clause`, which must be in the set, by moving the last entry into its place.
    void mark_sat(ClauseIndex clause) {
        ClauseIndex position = unsat_position.data()[clause];
        ClauseIndex last = unsat_list.pop();
        if (position < unsat_list.size()) {
            unsat_list.data()[position] = last;
            unsat_position.data()[last] = position;
        }
    }
};

// Builds the indexes of `formula` (the simplified formula, whose literals all name variables
// below `num_variables`) under `values`. Occurrence lists of a variable and sign that occur get
// room for num_clauses / num_variables + 1 entries before they are filled; unsat_list and
// unsat_position are sized for every clause; the break counts come last.
template <class ClauseIndex>
ClauseIndexes<ClauseIndex> build_indexes(const core::List<Clause>& formula,
                                         const core::List<std::uint8_t>& values,
                                         std::uint64_t num_variables);

extern template ClauseIndexes<std::uint32_t>
build_indexes<std::uint32_t>(const core::List<Clause>&, const core::List<std::uint8_t>&,
                             std::uint64_t);
extern template ClauseIndexes<std::uint64_t>
build_indexes<std::uint64_t>(const core::List<Clause>&, const core::List<std::uint8_t>&,
                             std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
