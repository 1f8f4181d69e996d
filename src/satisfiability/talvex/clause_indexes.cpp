#include "src/satisfiability/talvex/clause_indexes.h"

#include "src/satisfiability/talvex/literal.h"
#include "src/satisfiability/talvex/stage_look_ahead.h"

#include <algorithm>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Entries handled per call where a stage walks an array that is not made of clauses: few enough
// that a call's cost stays small.
constexpr std::uint64_t kChunk = 256;

// The building loops ask for the entries of the clauses kLookAhead ahead, where the arrays are
// large enough for that to pay (see stage_look_ahead.h).
template <class Index>
void prefetch_variables(std::span<const Literal> clause, const VariableIndex<Index>* variables) {
    for (Literal literal : clause) {
        __builtin_prefetch(variables + variable_index(literal));
    }
}

// Where the clause's literals will be appended, as far as the cursors tell now.
template <class Index>
void prefetch_slots(std::span<const Literal> clause, const VariableIndex<Index>* variables,
                    const Index* occurrences) {
    for (Literal literal : clause) {
        const VariableIndex<Index>& entry = variables[variable_index(literal)];
        __builtin_prefetch(occurrences +
                           (literal > 0 ? entry.positive_begin : entry.negative_begin));
    }
}

// The per-clause and per-chunk functions below are kept out of line: the metering debits fuel
// when a function returns, so every clause (or chunk) debits it.
//
// Building the runs takes three steps over the same entries: each variable's negative_begin and
// positive_begin first count its negative and positive occurrences; they then become the starts
// of its two runs; filling advances each as a cursor to the end of its run, and a last pass moves
// the starts back into place (the end of one run is the start of the next).

template <class Index>
[[gnu::noinline]] void count_occurrences(std::span<const Literal> clause,
                                         VariableIndex<Index>* variables) {
    for (Literal literal : clause) {
        VariableIndex<Index>& entry = variables[variable_index(literal)];
        ++(literal > 0 ? entry.positive_begin : entry.negative_begin);
    }
}

// Entries [first, first + count); `sum` carries the running total from chunk to chunk.
template <class Index>
[[gnu::noinline]] Index place_runs(VariableIndex<Index>* variables, std::uint64_t first,
                                   std::uint64_t count, Index sum) {
    for (std::uint64_t variable = first; variable < first + count; ++variable) {
        VariableIndex<Index>& entry = variables[variable];
        Index negative = entry.negative_begin;
        Index positive = entry.positive_begin;
        entry.negative_begin = sum;
        sum += negative;
        entry.positive_begin = sum;
        sum += positive;
    }
    return sum;
}

// Appends `clause` to the run of each of its literals and counts its true literals, then puts
// each literal's variable index in its place. Returns whether the clause has no true literal.
template <class Index>
[[gnu::noinline]] bool fill_occurrences(std::span<Literal> clause, Index clause_index,
                                        const std::uint8_t* values, VariableIndex<Index>* variables,
                                        Index* occurrences, ClauseTruth<Index>& truth) {
    for (Literal& literal : clause) {
        std::uint32_t variable = variable_index(literal);
        VariableIndex<Index>& entry = variables[variable];
        occurrences[(literal > 0 ? entry.positive_begin : entry.negative_begin)++] = clause_index;
        if (is_true_under(literal, values[variable])) {
            truth.word += ClauseTruth<Index>::literal_word(variable);
        }
        literal = static_cast<Literal>(variable);
    }
    return truth.true_count() == 0;
}

// After filling, negative_begin holds the start of the positive run and positive_begin the start
// of the next variable's negative run. Entries [first, first + count) are put back, from the top
// down, so that the entry below is still as filling left it.
template <class Index>
[[gnu::noinline]] void restore_starts(VariableIndex<Index>* variables, std::uint64_t first,
                                      std::uint64_t count) {
    for (std::uint64_t variable = first + count; variable-- > first;) {
        VariableIndex<Index>& entry = variables[variable];
        entry.positive_begin = entry.negative_begin;
        entry.negative_begin = variable == 0 ? 0 : variables[variable - 1].positive_begin;
    }
}

// One look at each clause of [first, first + count) serves both: a clause with no true literal
// joins unsat_list, in ascending order, and a clause with one makes that literal's variable
// break it.
template <class Index>
[[gnu::noinline]] void list_unsatisfied_and_count_breaks(std::uint64_t first, std::uint64_t count,
                                                         ClauseIndexes<Index>& indexes) {
    const ClauseTruth<Index>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    for (std::uint64_t clause = first; clause < first + count; ++clause) {
        switch (truth[clause].true_count()) {
        case 0:
            indexes.mark_unsat(static_cast<Index>(clause));
            break;
        case 1:
            ++variables[truth[clause].payload()].break_count;
            break;
        default:
            break;
        }
    }
}

template <class Index>
void place_occurrences(const FlatFormula<Index>& formula, std::uint64_t num_variables,
                       ClauseIndexes<Index>& indexes) {
    indexes.variables = core::List<VariableIndex<Index>>::zeroed(num_variables + 1);
    VariableIndex<Index>* variables = indexes.variables.data();
    const std::uint64_t num_clauses = formula.num_clauses();
    const bool look_ahead = stages_look_ahead(num_variables);
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        if (look_ahead && clause + kLookAhead < num_clauses) {
            prefetch_variables(formula.clause(clause + kLookAhead), variables);
        }
        std::span<const Literal> literals = formula.clause(clause);
        indexes.longest_clause = std::max<std::uint64_t>(indexes.longest_clause, literals.size());
        count_occurrences(literals, variables);
    }
    Index sum = 0;
    for (std::uint64_t first = 0; first < num_variables; first += kChunk) {
        sum = place_runs(variables, first, std::min(kChunk, num_variables - first), sum);
    }
    variables[num_variables].negative_begin = sum;
    variables[num_variables].positive_begin = sum;
}

} // namespace

template <class Index>
ClauseIndexes<Index> build_indexes(FlatFormula<Index>& formula,
                                   const core::List<std::uint8_t>& values,
                                   std::uint64_t num_variables) {
    ClauseIndexes<Index> indexes;
    place_occurrences(formula, num_variables, indexes);
    const std::uint64_t num_clauses = formula.num_clauses();
    indexes.occurrences = core::List<Index>::zeroed(formula.literals.size() + kOccurrencePadding);
    indexes.clause_truth = core::List<ClauseTruth<Index>>::zeroed(num_clauses);
    VariableIndex<Index>* variables = indexes.variables.data();
    std::uint64_t unsatisfied = 0;
    const Index* occurrences = indexes.occurrences.data();
    const bool look_ahead = stages_look_ahead(num_variables);
    for (std::uint64_t clause = 0; clause < num_clauses; ++clause) {
        if (look_ahead && clause + kLookAhead < num_clauses) {
            prefetch_variables(formula.clause(clause + kLookAhead), variables);
            prefetch_slots(formula.clause(clause + kLookAhead / 2), variables, occurrences);
        }
        unsatisfied += fill_occurrences(formula.clause(clause), static_cast<Index>(clause),
                                        values.data(), variables, indexes.occurrences.data(),
                                        indexes.clause_truth.data()[clause]);
    }
    for (std::uint64_t end = num_variables; end > 0;) {
        std::uint64_t count = std::min(kChunk, end);
        restore_starts(variables, end - count, count);
        end -= count;
    }
    indexes.unsat_list = core::List<Index>::with_capacity(unsatisfied);
    for (std::uint64_t first = 0; first < num_clauses; first += kChunk) {
        list_unsatisfied_and_count_breaks(first, std::min(kChunk, num_clauses - first), indexes);
    }
    return indexes;
}

template ClauseIndexes<std::uint32_t> build_indexes<std::uint32_t>(FlatFormula<std::uint32_t>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);
template ClauseIndexes<std::uint64_t> build_indexes<std::uint64_t>(FlatFormula<std::uint64_t>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
