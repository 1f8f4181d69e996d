/*
 * Runs the local search from a given starting assignment to its end. run_search ties the caller's
 * formula, values, indexes and stream to two scratch lists in one state, picks one of four
 * flip_step variants, and lets flips_until repeat it. Each flip changes the values and indexes in
 * place, so the list of unsatisfied clauses left behind decides whether the values are reported.
 */
#include "src/satisfiability/talvex/search_driver.h"

#include "src/satisfiability/talvex/flip_step.h"

#include <utility>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Moves while some clause is unsatisfied and fewer than `budget` moves have been made; returns
// how many were made.
template <Reach kReach, Shape kShape, class Layout>
std::uint64_t flips_until(SearchState<Layout>& state, std::uint64_t budget) {
    std::uint64_t flips = 0;
    // flip_step needs a non-empty list, so a formula with nothing unsatisfied at the start makes 0
    // flips; after that, each flip's own result guards the next.
    bool unsatisfied = !state.indexes.unsat_list.empty();
    while (unsatisfied && flips != budget) {
        unsatisfied = flip_step<Layout, kReach, kShape>(state);
        ++flips;
    }
    return flips;
}

} // namespace

template <class Layout>
SearchOutcome run_search(const FlatFormula<typename Layout::Index>& formula,
                         core::List<std::uint8_t> values, ClauseIndexes<Layout>& indexes,
                         RandomStream& stream, std::uint64_t num_variables,
                         const module::SaveSolution& save_solution) {
    const std::uint64_t budget = flip_budget(num_variables);
    auto candidates = core::List<std::uint32_t>::with_capacity(indexes.longest_clause);
    const Reach reach = reach_of(indexes.clause_truth.size());
    // Only the cache variant notes clauses, so the memory variant gets no room here.
    auto noted = core::List<typename Layout::Index>::with_capacity(
        reach == Reach::cache ? indexes.longest_run() : 0);
    // The state refers to `values` rather than copying it, so the list must stay in place until
    // the last flip.
    SearchState<Layout> state{formula, values, indexes, stream, candidates, noted};
    SearchOutcome outcome;
    const Shape shape = shape_of(formula);
    // Chosen once, outside the loop, so no move has to test reach or shape again.
    if (reach == Reach::cache) {
        outcome.flips = shape == Shape::three
                            ? flips_until<Reach::cache, Shape::three>(state, budget)
                            : flips_until<Reach::cache, Shape::any>(state, budget);
    } else {
        outcome.flips = shape == Shape::three
                            ? flips_until<Reach::memory, Shape::three>(state, budget)
                            : flips_until<Reach::memory, Shape::any>(state, budget);
    }
    // The flip count cannot decide this: with 100 variables, 3500 flips may mean solved on the
    // last one or given up.
    if (indexes.unsat_list.empty()) {
        challenges::satisfiability::Solution solution{std::move(values)};
        save_solution.report(solution);
    }
    return outcome;
}

template SearchOutcome run_search<NarrowLayout>(const FlatFormula<std::uint32_t>&,
                                                core::List<std::uint8_t>,
                                                ClauseIndexes<NarrowLayout>&, RandomStream&,
                                                std::uint64_t, const module::SaveSolution&);
template SearchOutcome run_search<WideLayout>(const FlatFormula<std::uint32_t>&,
                                              core::List<std::uint8_t>, ClauseIndexes<WideLayout>&,
                                              RandomStream&, std::uint64_t,
                                              const module::SaveSolution&);
template SearchOutcome run_search<WideLayout64>(const FlatFormula<std::uint64_t>&,
                                                core::List<std::uint8_t>,
                                                ClauseIndexes<WideLayout64>&, RandomStream&,
                                                std::uint64_t, const module::SaveSolution&);

} // namespace vek::algorithms::satisfiability::talvex
