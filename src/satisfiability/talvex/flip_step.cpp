#include "src/satisfiability/talvex/flip_step.h"

#include "src/satisfiability/talvex/literal.h"

#include <span>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// The variables of `clause` with the smallest break count, in the order of its literals, into
// `candidates`, and that count; returns the count and sets `found` to how many there are.
// Ranking each variable against the best so far needs only to know whether its count is below,
// equal to or above it, so exact counts rank exactly as counts that stop as soon as they pass
// the best; the best starts at the number of clauses, above every break count.
template <class Index>
std::uint64_t collect_candidates(std::span<const Literal> clause,
                                 const ClauseIndexes<Index>& indexes, std::uint64_t num_clauses,
                                 std::uint32_t* candidates, std::uint64_t& found) {
    const Index* break_count = indexes.break_count.data();
    const Index* starts = indexes.occurrence_starts.data();
    std::uint64_t best = num_clauses;
    std::uint64_t count_found = 0;
    for (Literal literal : clause) {
        std::uint32_t variable = variable_index(literal);
        // Whichever variable is flipped, its runs are then on their way.
        __builtin_prefetch(&starts[2 * std::uint64_t{variable}]);
        std::uint64_t count = break_count[variable];
        if (count < best) {
            best = count;
            count_found = 0;
            candidates[count_found++] = variable;
        } else if (count == best) {
            candidates[count_found++] = variable;
        }
    }
    found = count_found;
    return best;
}

std::uint32_t choose_variable(std::span<const Literal> clause, std::uint64_t best_count,
                              const std::uint32_t* candidates, std::uint64_t found,
                              RandomStream& stream) {
    if (best_count == 0) {
        if (found == 1) {
            return candidates[0];
        }
        return candidates[stream.next_draw() % found];
    }
    std::uint64_t coin = stream.next_draw();
    std::uint64_t pick = stream.next_draw();
    if (coin < kRandomWalkBelow) {
        return variable_index(clause[pick % clause.size()]);
    }
    return candidates[pick % found];
}

// The literal of `variable` becomes true in every clause of `occurrences`. A clause that had no
// true literal leaves the unsatisfied set and has `variable` as its only one; a clause that had
// exactly one frees that literal's variable from breaking it.
template <class Index>
void gain_true_literal(std::uint32_t variable, std::span<const Index> occurrences,
                       ClauseIndexes<Index>& indexes) {
    ClauseTruth<Index>* truth = indexes.clause_truth.data();
    Index* break_count = indexes.break_count.data();
    for (Index clause : occurrences) {
        ClauseTruth<Index>& entry = truth[clause];
        if (entry.true_count == 0) {
            indexes.mark_sat(clause);
            entry.payload = variable;
            ++break_count[variable];
        } else {
            if (entry.true_count == 1) {
                --break_count[entry.payload];
            }
            entry.payload ^= variable;
        }
        ++entry.true_count;
    }
}

// The literal of `variable` becomes false in every clause of `occurrences`. A clause left with
// no true literal joins the unsatisfied set; a clause left with one makes its variable break it.
template <class Index>
void lose_true_literal(std::uint32_t variable, std::span<const Index> occurrences,
                       ClauseIndexes<Index>& indexes) {
    ClauseTruth<Index>* truth = indexes.clause_truth.data();
    Index* break_count = indexes.break_count.data();
    for (Index clause : occurrences) {
        ClauseTruth<Index>& entry = truth[clause];
        entry.payload ^= variable;
        if (entry.true_count == 1) {
            indexes.mark_unsat(clause);
            --break_count[variable];
        } else if (entry.true_count == 2) {
            ++break_count[entry.payload];
        }
        --entry.true_count;
    }
}

// The negative occurrences are visited before the positive ones whichever way the value goes:
// that order decides the order of unsat_list.
template <class Index>
void flip(std::uint32_t variable, std::uint8_t* values, ClauseIndexes<Index>& indexes) {
    std::span<const Index> negative = indexes.negative(variable);
    std::span<const Index> positive = indexes.positive(variable);
    if (values[variable] != 0) {
        gain_true_literal(variable, negative, indexes);
        lose_true_literal(variable, positive, indexes);
    } else {
        lose_true_literal(variable, negative, indexes);
        gain_true_literal(variable, positive, indexes);
    }
    values[variable] ^= 1;
}

} // namespace

template <class Index>
void flip_step(SearchState<Index>& state) {
    const FlatFormula<Index>& formula = state.formula;
    ClauseIndexes<Index>& indexes = state.indexes;
    std::span<const Literal> clause = formula.clause(indexes.unsat_list.at(0));
    std::uint32_t* candidates = state.candidates.data();
    std::uint64_t found = 0;
    std::uint64_t best_count =
        collect_candidates(clause, indexes, formula.num_clauses(), candidates, found);
    std::uint32_t variable = choose_variable(clause, best_count, candidates, found, state.stream);
    flip(variable, state.values.data(), indexes);
    // The chosen clause left the list by swap with the last entry, which therefore most often
    // is the next move's clause: its literals are fetched while this move returns.
    if (!indexes.unsat_list.empty()) {
        const Index* starts = formula.starts.data();
        __builtin_prefetch(formula.literals.data() + starts[indexes.unsat_list.data()[0]]);
    }
}

template void flip_step<std::uint32_t>(SearchState<std::uint32_t>&);
template void flip_step<std::uint64_t>(SearchState<std::uint64_t>&);

} // namespace vek::algorithms::satisfiability::talvex
