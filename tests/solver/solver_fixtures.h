// Conversions between the solver's lists and standard containers, and a save-solution callback
// that collects the reports, for the plain-build tests of the solver.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "core/list.h"
#include "src/satisfiability/talvex/flat_formula.h"
#include "src/save_solution.h"

#include <cstdint>
#include <vector>

namespace vek::testing {

using Clauses = std::vector<std::vector<std::int32_t>>;

inline core::List<challenges::satisfiability::Clause> clause_list(const Clauses& clauses) {
    auto list = core::List<challenges::satisfiability::Clause>::with_capacity(clauses.size());
    for (const auto& clause : clauses) {
        auto literals = challenges::satisfiability::Clause::with_capacity(clause.size());
        for (std::int32_t literal : clause) {
            literals.push(literal);
        }
        list.push(std::move(literals));
    }
    return list;
}

template <class T>
core::List<T> list_of(const std::vector<T>& elements) {
    auto list = core::List<T>::with_capacity(elements.size());
    for (const T& element : elements) {
        list.push(element);
    }
    return list;
}

template <class T>
std::vector<T> vector_of(const core::List<T>& list) {
    return {list.begin(), list.end()};
}

// The true count of every clause, in clause order.
template <class Indexes>
std::vector<std::uint64_t> true_counts_of(const Indexes& indexes) {
    std::vector<std::uint64_t> counts;
    for (const auto& truth : indexes.clause_truth) {
        counts.push_back(truth.true_count());
    }
    return counts;
}

// `clauses` held flat, as simplification leaves them.
template <class Index = std::uint32_t>
algorithms::satisfiability::talvex::FlatFormula<Index> flat_formula(const Clauses& clauses) {
    algorithms::satisfiability::talvex::FlatFormula<Index> formula;
    std::uint64_t num_literals = 0;
    for (const auto& clause : clauses) {
        num_literals += clause.size();
    }
    using algorithms::satisfiability::talvex::SearchArray;
    formula.literals = SearchArray<std::int32_t>::zeroed(num_literals);
    formula.starts = SearchArray<Index>::zeroed(clauses.size() + 1);
    Index written = 0;
    for (std::uint64_t clause = 0; clause < clauses.size(); ++clause) {
        for (std::int32_t literal : clauses[clause]) {
            formula.literals.data()[written++] = literal;
        }
        formula.starts.data()[clause + 1] = written;
    }
    return formula;
}

template <class Index>
Clauses clauses_of(const algorithms::satisfiability::talvex::FlatFormula<Index>& formula) {
    Clauses clauses;
    for (std::uint64_t clause = 0; clause < formula.num_clauses(); ++clause) {
        auto literals = formula.clause(clause);
        clauses.emplace_back(literals.begin(), literals.end());
    }
    return clauses;
}

// The break count of every variable, in variable order.
template <class Indexes>
std::vector<std::uint64_t> break_counts_of(const Indexes& indexes) {
    std::vector<std::uint64_t> counts;
    for (std::uint64_t variable = 0; variable + 1 < indexes.variables.size(); ++variable) {
        counts.push_back(indexes.variables[variable].break_count);
    }
    return counts;
}

inline Clauses clauses_of(const core::List<challenges::satisfiability::Clause>& list) {
    Clauses clauses;
    for (const auto& clause : list) {
        clauses.push_back(vector_of(clause));
    }
    return clauses;
}

// Collects every assignment lent to it, in order.
class ReportCollector {
public:
    module::SaveSolution callback() { return module::SaveSolution(this, &kOperations); }
    const std::vector<std::vector<std::uint8_t>>& reports() const { return reports_; }

private:
    static TalvexResult collect(void* data, const TalvexSolution* solution) {
        static_cast<ReportCollector*>(data)->reports_.emplace_back(
            solution->assignment, solution->assignment + solution->length);
        return TALVEX_SUCCESS;
    }
    static constexpr TalvexCallbackOperations kOperations = {{}, collect};

    std::vector<std::vector<std::uint8_t>> reports_;
};

} // namespace vek::testing
