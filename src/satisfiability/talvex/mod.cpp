#include "src/satisfiability/talvex/mod.h"

#include "core/failure.h"
#include "src/satisfiability/talvex/clause_indexes.h"
#include "src/satisfiability/talvex/random_stream.h"
#include "src/satisfiability/talvex/search_driver.h"
#include "src/satisfiability/talvex/simplify.h"

#include <unistd.h>

#include <cstdint>
#include <limits>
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

template <class ClauseIndex>
void index_and_search(const core::List<Clause>& formula, core::List<std::uint8_t> values,
                      RandomStream& stream, std::uint64_t num_variables,
                      const module::SaveSolution& save_solution) {
    ClauseIndexes<ClauseIndex> indexes = build_indexes<ClauseIndex>(formula, values, num_variables);
    run_search(formula, std::move(values), indexes, stream, num_variables, save_solution);
}

} // namespace

TalvexResult solve_challenge(const Challenge& challenge, const module::SaveSolution& save_solution,
                             const json::Map* /*hyperparameters*/) {
    const std::uint64_t num_variables = challenge.num_variables;
    report_all_false(num_variables, save_solution);
    RandomStream stream = RandomStream::from_seed(challenge.seed);
    Simplification simplified = simplify(challenge.clauses, num_variables);
    if (simplified.unsatisfiable) {
        return TALVEX_SUCCESS;
    }
    core::List<std::uint8_t> values = initial_values(simplified.forced, num_variables, stream);
    if (simplified.formula.size() <= std::numeric_limits<std::uint32_t>::max()) {
        index_and_search<std::uint32_t>(simplified.formula, std::move(values), stream,
                                        num_variables, save_solution);
    } else {
        index_and_search<std::uint64_t>(simplified.formula, std::move(values), stream,
                                        num_variables, save_solution);
    }
    return TALVEX_SUCCESS;
}

void help() {
    constexpr std::string_view kText = "No help information available.\n";
    if (::write(STDOUT_FILENO, kText.data(), kText.size()) != static_cast<ssize_t>(kText.size())) {
        core::fail("failed to write the help text to standard output");
    }
}

} // namespace vek::algorithms::satisfiability::talvex
