#include "src/satisfiability/talvex/clause_indexes.h"

#include "src/satisfiability/talvex/literal.h"

#include <algorithm>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Entries handled per call where a stage walks an array that is not made of clauses: few enough
// that a call's cost stays small.
constexpr std::uint64_t kChunk = 256;

// The run of a literal's variable and sign: 2v for a negative literal, 2v + 1 for a positive one.
std::uint64_t run_of(Literal literal) noexcept {
    return 2 * std::uint64_t{variable_index(literal)} + (literal > 0 ? 1 : 0);
}

// The per-clause and per-chunk functions below are kept out of line: the metering debits fuel
// when a function returns, so every clause (or chunk) debits it.

// Counts the clause's literals into `shifted[run + 1]`.
template <class Index>
[[gnu::noinline]] void count_occurrences(std::span<const Literal> clause, Index* shifted) {
    for (Literal literal : clause) {
        ++shifted[run_of(literal) + 1];
    }
}

// Turns counts, where shifted[r + 1] counts run r, into starts shifted by one place:
// shifted[r + 1] becomes the first position of run r. Entries [first, first + count) are done
// here; `sum` carries the running total from chunk to chunk.
template <class Index>
[[gnu::noinline]] Index shift_to_starts(Index* shifted, std::uint64_t first, std::uint64_t count,
                                        Index sum) {
    for (std::uint64_t entry = first; entry < first + count; ++entry) {
        Index occurrences = shifted[entry];
        shifted[entry] = sum;
        sum += occurrences;
    }
    return sum;
}

// Appends `clause` to the run of each of its literals, advancing shifted[run + 1], which thereby
// ends as the first position of run r + 1; counts the clause's true literals. Returns whether the
// clause has none.
template <class Index>
[[gnu::noinline]] bool fill_occurrences(std::span<const Literal> clause, Index clause_index,
                                        const std::uint8_t* values, Index* shifted,
                                        Index* occurrences, ClauseTruth<Index>& truth) {
    for (Literal literal : clause) {
        occurrences[shifted[run_of(literal) + 1]++] = clause_index;
        std::uint32_t variable = variable_index(literal);
        if (is_true_under(literal, values[variable])) {
            ++truth.true_count;
            truth.payload ^= variable;
        }
    }
    return truth.true_count == 0;
}

template <class Index>
[[gnu::noinline]] void list_unsatisfied(std::uint64_t first, std::uint64_t count,
                                        ClauseIndexes<Index>& indexes) {
    const ClauseTruth<Index>* truth = indexes.clause_truth.data();
    for (std::uint64_t clause = first; clause < first + count; ++clause) {
        if (truth[clause].true_count == 0) {
            indexes.mark_unsat(static_cast<Index>(clause));
        }
    }
}

template <class Index>
[[gnu::noinline]] void count_breaks(const ClauseTruth<Index>* truth, std::uint64_t count,
                                    Index* break_count) {
    for (std::uint64_t clause = 0; clause < count; ++clause) {
        if (truth[clause].true_count == 1) {
            ++break_count[truth[clause].payload];
        }
    }
}

template <class Index>
void index_occurrences(const FlatFormula<Index>& formula, std::uint64_t num_variables,
                       ClauseIndexes<Index>& indexes) {
    const std::uint64_t num_clauses = formula.num_clauses();
    const std::uint64_t num_runs = 2 * num_variables;
    indexes.occurrence_starts = core::List<Index>::zeroed(num_runs + 1);
    Index* shifted = indexes.occurrence_starts.data();
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        std::span<const Literal> literals = formula.clause(clause);
        indexes.longest_clause = std::max<std::uint64_t>(indexes.longest_clause, literals.size());
        count_occurrences(literals, shifted);
    }
    Index sum = 0;
    for (std::uint64_t first = 1; first <= num_runs; first += kChunk) {
        sum = shift_to_starts(shifted, first, std::min(kChunk, num_runs + 1 - first), sum);
    }
}

} // namespace

template <class Index>
ClauseIndexes<Index> build_indexes(const FlatFormula<Index>& formula,
                                   const core::List<std::uint8_t>& values,
                                   std::uint64_t num_variables) {
    ClauseIndexes<Index> indexes;
    index_occurrences(formula, num_variables, indexes);
    const std::uint64_t num_clauses = formula.num_clauses();
    indexes.occurrences = core::List<Index>::zeroed(formula.literals.size());
    indexes.clause_truth = core::List<ClauseTruth<Index>>::zeroed(num_clauses);
    Index* shifted = indexes.occurrence_starts.data();
    std::uint64_t unsatisfied = 0;
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        unsatisfied += fill_occurrences(formula.clause(clause), static_cast<Index>(clause),
                                        values.data(), shifted, indexes.occurrences.data(),
                                        indexes.clause_truth.data()[clause]);
    }
    indexes.unsat_list = core::List<Index>::with_capacity(unsatisfied);
    for (std::uint64_t first = 0; first < num_clauses; first += kChunk) {
        list_unsatisfied(first, std::min(kChunk, num_clauses - first), indexes);
    }
    indexes.break_count = core::List<Index>::zeroed(num_variables);
    for (std::uint64_t first = 0; first < num_clauses; first += kChunk) {
        count_breaks(indexes.clause_truth.data() + first, std::min(kChunk, num_clauses - first),
                     indexes.break_count.data());
    }
    return indexes;
}

template ClauseIndexes<std::uint32_t>
build_indexes<std::uint32_t>(const FlatFormula<std::uint32_t>&, const core::List<std::uint8_t>&,
                             std::uint64_t);
template ClauseIndexes<std::uint64_t>
build_indexes<std::uint64_t>(const FlatFormula<std::uint64_t>&, const core::List<std::uint8_t>&,
                             std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
