#include "src/satisfiability/talvex/flip_step.h"

#include "src/satisfiability/talvex/literal.h"

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Counts the clauses of `occurrences` with exactly one true literal, stopping as soon as the
// count exceeds `best`: the result is exact when it is at most `best`, and best + 1 otherwise,
// which is all that ranking a variable against the best so far needs.
template <class ClauseIndex>
std::uint64_t break_count_above(const core::List<ClauseIndex>& occurrences,
                                const TrueCount* true_count, std::uint64_t best) {
    std::uint64_t count = 0;
    for (ClauseIndex clause : occurrences) {
        if (true_count[clause] == 1 && ++count > best) {
            break;
        }
    }
    return count;
}

// The variables of `clause` with the smallest break count, in the order of its literals, and
// that count. A variable's breaking clauses are those in which its literal is true now.
template <class ClauseIndex>
std::uint64_t collect_candidates(const Clause& clause, const std::uint8_t* values,
                                 const ClauseIndexes<ClauseIndex>& indexes,
                                 std::uint64_t num_clauses, core::List<std::uint32_t>& candidates) {
    const TrueCount* true_count = indexes.true_count.data();
    std::uint64_t best = num_clauses;
    for (Literal literal : clause) {
        std::uint32_t variable = variable_index(literal);
        const auto& true_occurrences =
            (values[variable] != 0 ? indexes.pos_occurrences : indexes.neg_occurrences)
                .data()[variable];
        std::uint64_t count = break_count_above(true_occurrences, true_count, best);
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

// Clauses of `occurrences` gain a true literal; those that had none leave the unsatisfied set.
template <class ClauseIndex>
void gain_true_literal(const core::List<ClauseIndex>& occurrences,
                       ClauseIndexes<ClauseIndex>& indexes) {
    TrueCount* true_count = indexes.true_count.data();
    for (ClauseIndex clause : occurrences) {
        if (true_count[clause]++ == 0) {
            indexes.mark_sat(clause);
        }
    }
}

// Clauses of `occurrences` lose a true literal; those left with none join the unsatisfied set.
template <class ClauseIndex>
void lose_true_literal(const core::List<ClauseIndex>& occurrences,
                       ClauseIndexes<ClauseIndex>& indexes) {
    TrueCount* true_count = indexes.true_count.data();
    for (ClauseIndex clause : occurrences) {
        if (true_count[clause] == 1) {
            indexes.mark_unsat(clause);
        }
        --true_count[clause];
    }
}

// The negative occurrences are visited before the positive ones whichever way the value goes.
template <class ClauseIndex>
void flip(std::uint32_t variable, std::uint8_t* values, ClauseIndexes<ClauseIndex>& indexes) {
    const auto& negative = indexes.neg_occurrences.data()[variable];
    const auto& positive = indexes.pos_occurrences.data()[variable];
    if (values[variable] != 0) {
        gain_true_literal(negative, indexes);
        lose_true_literal(positive, indexes);
    } else {
        lose_true_literal(negative, indexes);
        gain_true_literal(positive, indexes);
    }
    values[variable] ^= 1;
}

} // namespace

template <class ClauseIndex>
void flip_step(const core::List<Clause>& formula, core::List<std::uint8_t>& values,
               ClauseIndexes<ClauseIndex>& indexes, RandomStream& stream) {
    const Clause& clause = formula.data()[indexes.unsat_list.at(0)];
    auto candidates = core::List<std::uint32_t>::with_capacity(clause.size());
    std::uint64_t best_count =
        collect_candidates(clause, values.data(), indexes, formula.size(), candidates);
    flip(choose_variable(clause, best_count, candidates, stream), values.data(), indexes);
}

template void flip_step<std::uint32_t>(const core::List<Clause>&, core::List<std::uint8_t>&,
                                       ClauseIndexes<std::uint32_t>&, RandomStream&);
template void flip_step<std::uint64_t>(const core::List<Clause>&, core::List<std::uint8_t>&,
                                       ClauseIndexes<std::uint64_t>&, RandomStream&);

} // namespace vek::algorithms::satisfiability::talvex
