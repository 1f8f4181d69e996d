// One call of a batch, as a batch worker runs it: draws the challenge of seed `index`, solves it
// in a child process of the worker and judges the answer there, next to the challenge.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/module_options.h"

#include <cstdint>
#include <string>

namespace vek::host {

// The JSON line of the call: {"index", "seed"} then the call's report, or {"index", "seed",
// "load_failure"} when the module could not be loaded.
std::string solve_batch_call(const ModuleOptions& module,
                             const challenges::satisfiability::Track& track,
                             const challenges::satisfiability::Seed& first_seed,
                             std::uint64_t index);

} // namespace vek::host
