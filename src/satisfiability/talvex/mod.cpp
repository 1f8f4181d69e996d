#include "src/satisfiability/talvex/mod.h"

#include "core/failure.h"

#include <unistd.h>

#include <string_view>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Challenge;
using challenges::satisfiability::Solution;

TalvexResult solve_challenge(const Challenge& challenge, const module::SaveSolution& save_solution,
                             const json::Map* /*hyperparameters*/) {
    {
        Solution all_false{core::List<std::uint8_t>::zeroed(challenge.num_variables)};
        save_solution.report(all_false);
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
