// The instance generator: a random formula of three-literal clauses, drawn from a 32-byte seed
// and a track. The draw is a function of the seed and the track alone, fixed bit for bit, so that
// every host draws the same clauses in the same order from the same inputs.
#pragma once

#include "challenges/satisfiability/challenge.h"

namespace vek::challenges::satisfiability {

// Largest num_variables that the draws can represent: variable numbers are signed 32-bit, drawn
// from [1, n + 1) with n + 1 computed in 32 bits.
inline constexpr std::uint64_t kMaxNumVariables = (std::uint64_t{1} << 31) - 2;

// floor(n * clause_ratio / 1000) clauses, each of three literals whose variables are uniform in
// 1..n and whose signs are fair coins. The result carries a copy of `seed` and n. A track with
// num_variables outside 1..kMaxNumVariables is an unrecoverable error.
Challenge generate_instance(const Seed& seed, const Track& track);

} // namespace vek::challenges::satisfiability
