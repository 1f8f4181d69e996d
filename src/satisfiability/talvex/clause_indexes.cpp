#include "src/satisfiability/talvex/clause_indexes.h"

#include "src/satisfiability/talvex/literal.h"

namespace vek::algorithms::satisfiability::talvex {
namespace {

template <class ClauseIndex>
using OccurrenceLists = core::List<core::List<ClauseIndex>>;

// `count` empty lists with no storage of their own.
template <class ClauseIndex>
OccurrenceLists<ClauseIndex> empty_lists(std::uint64_t count) {
    auto lists = OccurrenceLists<ClauseIndex>::with_capacity(count);
    for (std::uint64_t index = 0; index < count; ++index) {
        lists.push(core::List<ClauseIndex>());
    }
    return lists;
}

template <class ClauseIndex>
core::List<ClauseIndex>& occurrences_of(ClauseIndexes<ClauseIndex>& indexes, Literal literal) {
    return (literal > 0 ? indexes.pos_occurrences : indexes.neg_occurrences)
        .data()[variable_index(literal)];
}

// Gives each list that the formula will fill, on its first literal, room for the average number
// of clauses per variable plus one, so that most lists never regrow.
template <class ClauseIndex>
void reserve_occurrences(const core::List<Clause>& formula, std::uint64_t num_variables,
                         ClauseIndexes<ClauseIndex>& indexes) {
    if (formula.empty()) {
        return; // no literal to visit, and no divisor needed
    }
    std::uint64_t room = formula.size() / num_variables + 1;
    for (const Clause& clause : formula) {
        for (Literal literal : clause) {
            core::List<ClauseIndex>& list = occurrences_of(indexes, literal);
            if (list.capacity() == 0) {
                list = core::List<ClauseIndex>::with_capacity(room);
            }
        }
    }
}

template <class ClauseIndex>
void fill_occurrences(const core::List<Clause>& formula, const std::uint8_t* values,
                      ClauseIndexes<ClauseIndex>& indexes) {
    ClauseTruth* truth = indexes.clause_truth.data();
    for (std::uint64_t clause = 0; clause < formula.size(); ++clause) {
        for (Literal literal : formula.data()[clause]) {
            occurrences_of(indexes, literal).push(static_cast<ClauseIndex>(clause));
            std::uint32_t variable = variable_index(literal);
            if (is_true_under(literal, values[variable])) {
                ++truth[clause].true_count;
                truth[clause].true_variables ^= variable;
            }
        }
    }
}

template <class ClauseIndex>
void count_breaks(std::uint64_t num_variables, ClauseIndexes<ClauseIndex>& indexes) {
    indexes.break_count = core::List<ClauseIndex>::zeroed(num_variables);
    ClauseIndex* break_count = indexes.break_count.data();
    for (const ClauseTruth& truth : indexes.clause_truth) {
        if (truth.true_count == 1) {
            ++break_count[truth.true_variables];
        }
    }
}

} // namespace

template <class ClauseIndex>
ClauseIndexes<ClauseIndex> build_indexes(const core::List<Clause>& formula,
                                         const core::List<std::uint8_t>& values,
                                         std::uint64_t num_variables) {
    ClauseIndexes<ClauseIndex> indexes;
    indexes.pos_occurrences = empty_lists<ClauseIndex>(num_variables);
    indexes.neg_occurrences = empty_lists<ClauseIndex>(num_variables);
    reserve_occurrences(formula, num_variables, indexes);
    std::uint64_t num_clauses = formula.size();
    indexes.clause_truth = core::List<ClauseTruth>::zeroed(num_clauses);
    fill_occurrences(formula, values.data(), indexes);
    indexes.unsat_list = core::List<ClauseIndex>::with_capacity(num_clauses);
    indexes.unsat_position = core::List<ClauseIndex>::zeroed(num_clauses);
    const ClauseTruth* truth = indexes.clause_truth.data();
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        if (truth[clause].true_count == 0) {
            indexes.mark_unsat(static_cast<ClauseIndex>(clause));
        }
    }
    count_breaks(num_variables, indexes);
    return indexes;
}

template ClauseIndexes<std::uint32_t> build_indexes<std::uint32_t>(const core::List<Clause>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);
template ClauseIndexes<std::uint64_t> build_indexes<std::uint64_t>(const core::List<Clause>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
