// The talvex solver as the module interface calls it.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "src/json/intake.h"
#include "src/save_solution.h"

#include <talvex/module.h>

namespace vek::algorithms::satisfiability::talvex {

// Reports an all-false assignment at once, then searches; every exit returns success, and broken
// contracts (a literal outside 1..n, an unrepresentable size) are unrecoverable errors.
// The hyperparameter map (absent or present) is never read.
TalvexResult solve_challenge(const challenges::satisfiability::Challenge& challenge,
                             const module::SaveSolution& save_solution,
                             const json::Map* hyperparameters);

// Writes the solver's help text, 31 bytes, to standard output; a write that fails is an
// unrecoverable error.
void help();

} // namespace vek::algorithms::satisfiability::talvex
