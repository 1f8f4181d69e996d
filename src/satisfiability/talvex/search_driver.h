// The search loop: flip steps until no clause is unsatisfied or the budget of 35 flips per
// variable is spent, and the report of a satisfying assignment.
#pragma once

#include "core/list.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/flat_formula.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/save_solution.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

inline constexpr std::uint64_t kFlipsPerVariable = 35;

// max(35 n, 1), n being the challenge's variable count (not the count left in the formula).
constexpr std::uint64_t flip_budget(std::uint64_t num_variables) noexcept {
    std::uint64_t budget = kFlipsPerVariable * num_variables;
    return budget == 0 ? 1 : budget;
}

// How many flips the search made; it solved the formula when the indexes' list of unsatisfied
// clauses is empty afterwards. One word: a structure of two, returned by value, takes each
// target's own form in the metered code.
struct SearchOutcome {
    std::uint64_t flips = 0;
};

// Flips while some clause is unsatisfied and fewer than flip_budget(num_variables) flips have
// been made. When no clause is left unsatisfied, also after the flip that spends the budget,
// `values` itself is lent to the callback as the second report; its result is discarded.
template <class Layout>
SearchOutcome run_search(const FlatFormula<typename Layout::Index>& formula,
                         core::List<std::uint8_t> values, ClauseIndexes<Layout>& indexes,
                         RandomStream& stream, std::uint64_t num_variables,
                         const module::SaveSolution& save_solution);

extern template SearchOutcome run_search<NarrowLayout>(const FlatFormula<std::uint32_t>&,
                                                       core::List<std::uint8_t>,
                                                       ClauseIndexes<NarrowLayout>&, RandomStream&,
                                                       std::uint64_t, const module::SaveSolution&);
extern template SearchOutcome run_search<WideLayout>(const FlatFormula<std::uint32_t>&,
                                                     core::List<std::uint8_t>,
                                                     ClauseIndexes<WideLayout>&, RandomStream&,
                                                     std::uint64_t, const module::SaveSolution&);
extern template SearchOutcome run_search<WideLayout64>(const FlatFormula<std::uint64_t>&,
                                                       core::List<std::uint8_t>,
                                                       ClauseIndexes<WideLayout64>&, RandomStream&,
                                                       std::uint64_t, const module::SaveSolution&);

} // namespace vek::algorithms::satisfiability::talvex
