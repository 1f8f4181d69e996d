#include "src/satisfiability/talvex/flip_step.h"

#include "src/satisfiability/talvex/literal.h"

namespace vek::algorithms::satisfiability::talvex {
namespace {

// The variables of `clause` with the smallest break count, in the order of its literals, and
// that count. Ranking each variable against the best so far needs only to know whether its
// count is below, equal to or above it, so exact counts rank exactly as counts that stop as soon
// as they pass the best; the best starts at the number of clauses, above every break count.
template <class ClauseIndex>
std::uint64_t collect_candidates(const Clause& clause, const ClauseIndexes<ClauseIndex>& indexes,
                                 std::uint64_t num_clauses, core::List<std::uint32_t>& candidates) {
    const ClauseIndex* break_count = indexes.break_count.data();
    std::uint64_t best = num_clauses;
    for (Literal literal : clause) {
        std::uint32_t variable = variable_index(literal);
        // Whichever variable is flipped, its lists are then on their way.
        __builtin_prefetch(&indexes.neg_occurrences.data()[variable]);
        __builtin_prefetch(&indexes.pos_occurrences.data()[variable]);
        std::uint64_t count = break_count[variable];
        if (count < best) {
            best = count;
            candidates.clear();
            candidates.push(variable);
        } else if (count == best) {
            candidates.push(variable);
        }
    }
    return best;
}

std::uint32_t choose_variable(const Clause& clause, std::uint64_t best_count,
                              const core::List<std::uint32_t>& candidates, RandomStream& stream) {
    if (best_count == 0) {
        if (candidates.size() == 1) {
            return candidates.data()[0];
        }
        return candidates.data()[stream.next_draw() % candidates.size()];
    }
    std::uint64_t coin = stream.next_draw();
    std::uint64_t pick = stream.next_draw();
    if (coin < kRandomWalkBelow) {
        return variable_index(clause.data()[pick % clause.size()]);
    }
    return candidates.data()[pick % candidates.size()];
}

// The literal of `variable` becomes true in every clause of `occurrences`. A clause that had no
// true literal leaves the unsatisfied set and has `variable` as its only one; a clause that had
// exactly one frees that literal's variable from breaking it.
template <class ClauseIndex>
void gain_true_literal(std::uint32_t variable, const core::List<ClauseIndex>& occurrences,
                       ClauseIndexes<ClauseIndex>& indexes) {
    ClauseTruth* truth = indexes.clause_truth.data();
    ClauseIndex* break_count = indexes.break_count.data();
    for (ClauseIndex clause : occurrences) {
        ClauseTruth& entry = truth[clause];
        if (entry.true_count == 0) {
            indexes.mark_sat(clause);
            ++break_count[variable];
        } else if (entry.true_count == 1) {
            --break_count[entry.true_variables];
        }
        ++entry.true_count;
        entry.true_variables ^= variable;
    }
}

// The literal of `variable` becomes false in every clause of `occurrences`. A clause left with
// no true literal joins the unsatisfied set; a clause left with one makes its variable break it.
template <class ClauseIndex>
void lose_true_literal(std::uint32_t variable, const core::List<ClauseIndex>& occurrences,
                       ClauseIndexes<ClauseIndex>& indexes) {
    ClauseTruth* truth = indexes.clause_truth.data();
    ClauseIndex* break_count = indexes.break_count.data();
    for (ClauseIndex clause : occurrences) {
        ClauseTruth& entry = truth[clause];
        entry.true_variables ^= variable;
        if (entry.true_count == 1) {
            indexes.mark_unsat(clause);
            --break_count[variable];
        } else if (entry.true_count == 2) {
            ++break_count[entry.true_variables];
        }
        --entry.true_count;
    }
}

// The negative occurrences are visited before the positive ones whichever way the value goes:
// that order decides the order of unsat_list.
template <class ClauseIndex>
void flip(std::uint32_t variable, std::uint8_t* values, ClauseIndexes<ClauseIndex>& indexes) {
    const auto& negative = indexes.neg_occurrences.data()[variable];
    const auto& positive = indexes.pos_occurrences.data()[variable];
    // Both lists are fetched at once rather than one after the other.
    __builtin_prefetch(negative.data());
    __builtin_prefetch(positive.data());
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

template <class ClauseIndex>
void flip_step(const core::List<Clause>& formula, core::List<std::uint8_t>& values,
               ClauseIndexes<ClauseIndex>& indexes, RandomStream& stream) {
    const Clause& clause = formula.data()[indexes.unsat_list.at(0)];
    // The literals arrive while the candidates' storage is obtained.
    __builtin_prefetch(clause.data());
    // The chosen clause leaves the list by swap with the last entry, which therefore most often
    // becomes the next move's clause.
    __builtin_prefetch(&formula.data()[indexes.unsat_list.data()[indexes.unsat_list.size() - 1]]);
    auto candidates = core::List<std::uint32_t>::with_capacity(clause.size());
    std::uint64_t best_count = collect_candidates(clause, indexes, formula.size(), candidates);
    flip(choose_variable(clause, best_count, candidates, stream), values.data(), indexes);
    // The next move's literals are fetched while this one's candidates are released.
    if (!indexes.unsat_list.empty()) {
        __builtin_prefetch(formula.data()[indexes.unsat_list.data()[0]].data());
    }
}

template void flip_step<std::uint32_t>(const core::List<Clause>&, core::List<std::uint8_t>&,
                                       ClauseIndexes<std::uint32_t>&, RandomStream&);
template void flip_step<std::uint64_t>(const core::List<Clause>&, core::List<std::uint8_t>&,
                                       ClauseIndexes<std::uint64_t>&, RandomStream&);

} // namespace vek::algorithms::satisfiability::talvex
