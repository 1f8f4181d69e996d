#include "src/satisfiability/talvex/search_driver.h"

#include "src/satisfiability/talvex/flip_step.h"

#include <utility>

namespace vek::algorithms::satisfiability::talvex {

template <class ClauseIndex>
SearchOutcome run_search(const core::List<Clause>& formula, core::List<std::uint8_t> values,
                         ClauseIndexes<ClauseIndex>& indexes, RandomStream& stream,
                         std::uint64_t num_variables, const module::SaveSolution& save_solution) {
    const std::uint64_t budget = flip_budget(num_variables);
    SearchOutcome outcome;
    while (!indexes.unsat_list.empty() && outcome.flips != budget) {
        flip_step(formula, values, indexes, stream);
        ++outcome.flips;
    }
    outcome.solved = indexes.unsat_list.empty();
    if (outcome.solved) {
        challenges::satisfiability::Solution solution{std::move(values)};
        save_solution.report(solution);
    }
    return outcome;
}

template SearchOutcome run_search<std::uint32_t>(const core::List<Clause>&,
                                                 core::List<std::uint8_t>,
                                                 ClauseIndexes<std::uint32_t>&, RandomStream&,
                                                 std::uint64_t, const module::SaveSolution&);
template SearchOutcome run_search<std::uint64_t>(const core::List<Clause>&,
                                                 core::List<std::uint8_t>,
                                                 ClauseIndexes<std::uint64_t>&, RandomStream&,
                                                 std::uint64_t, const module::SaveSolution&);

} // namespace vek::algorithms::satisfiability::talvex
