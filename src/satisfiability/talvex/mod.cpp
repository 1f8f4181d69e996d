/*
 * Runs one challenge from first report to last: an all-false answer goes out, the clauses are
 * measured, and a layout picked from those sizes fixes the types for simplifying, indexing and
 * searching. A single random stream, seeded from the challenge, passes by reference through the
 * starting values and then the flips, so the order of these steps decides the result. The help
 * text is printed separately.
 */
#include "src/satisfiability/talvex/mod.h"

#include "core/failure.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"

#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <utility>

namespace vek::algorithms::satisfiability::talvex {
namespace {

using challenges::satisfiability::Challenge;
using challenges::satisfiability::Solution;

void report_all_false(std::uint64_t num_variables, const module::SaveSolution& save_solution) {
    Solution all_false{core::List<std::uint8_t>::zeroed(num_variables)};
    save_solution.report(all_false);
}

// Simplifies, draws the starting values (the forced flags are released then: the values carry
// them), builds the indexes and searches, all in one layout of offsets, indices and clause words.
template <class Layout>
void simplify_and_search(const Challenge& challenge, std::uint64_t num_literals,
                         RandomStream& stream, const module::SaveSolution& save_solution) {
    using Index = typename Layout::Index;
    const std::uint64_t num_variables = challenge.num_variables;
    Simplification<Index> simplified =
        simplify<Index>(challenge.clauses, num_variables, num_literals);
    // A conflict ends the work before any draw, so the all-false report stays the last one.
    if (simplified.unsatisfiable) {
        return;
    }
    // Each unforced variable costs one draw: with 10 variables of which 3 are forced, the search
    // starts 7 draws into the stream.
    core::List<std::uint8_t> values = initial_values(simplified.forced, num_variables, stream);
    simplified.forced = ForcedValues{};
    ClauseIndexes<Layout> indexes =
        build_indexes<Layout>(simplified.formula, values, num_variables);
    run_search(simplified.formula, std::move(values), indexes, stream, num_variables,
               save_solution);
}

} // namespace

TalvexResult solve_challenge(const Challenge& challenge, const module::SaveSolution& save_solution,
                             const json::Map* /*hyperparameters*/) {
    const std::uint64_t num_variables = challenge.num_variables;
    report_all_false(num_variables, save_solution);
    RandomStream stream = RandomStream::from_seed(challenge.seed);
    const ClauseSizes sizes = measure_clauses(challenge.clauses);
    // The literal total measured here also sizes the literal list that simplify fills, so it must
    // cover every clause of the challenge.
    choose_layout(sizes, num_variables, challenge.clauses.size(), [&]<class Layout>() {
        simplify_and_search<Layout>(challenge, sizes.literals, stream, save_solution);
    });
    return TALVEX_SUCCESS;
}

void help() {
    constexpr std::string_view kText = "No help information available.\n";
    // A short write counts as a failure too, since the result must equal the full length.
    if (::write(STDOUT_FILENO, kText.data(), kText.size()) != static_cast<ssize_t>(kText.size())) {
        core::fail("failed to write the help text to standard output");
    }
}

} // namespace vek::algorithms::satisfiability::talvex
