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
    TrueCount* true_count = indexes.true_count.data();
    for (std::uint64_t clause = 0; clause < formula.size(); ++clause) {
        for (Literal literal : formula.data()[clause]) {
            occurrences_of(indexes, literal).push(static_cast<ClauseIndex>(clause));
            true_count[clause] += is_true_under(literal, values[variable_index(literal)]);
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
    indexes.true_count = core::List<TrueCount>::zeroed(num_clauses);
    fill_occurrences(formula, values.data(), indexes);
    indexes.unsat_list = core::List<ClauseIndex>::with_capacity(num_clauses);
    indexes.unsat_position = core::List<ClauseIndex>::zeroed(num_clauses);
    const TrueCount* true_count = indexes.true_count.data();
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        if (true_count[clause] == 0) {
            indexes.mark_unsat(static_cast<ClauseIndex>(clause));
        }
    }
    return indexes;
}

template ClauseIndexes<std::uint32_t> build_indexes<std::uint32_t>(const core::List<Clause>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);
template ClauseIndexes<std::uint64_t> build_indexes<std::uint64_t>(const core::List<Clause>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
