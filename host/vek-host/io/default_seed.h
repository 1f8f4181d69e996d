// The seed a command takes when none is given, and the warning for a seed the solver cannot use.
// The solver's random stream takes seed bytes 0..7 as its state, and an all-zero state is a fixed
// point of that stream: every draw is the same, and the search barely moves. The default seed
// therefore sets byte 0 to 1 and leaves the rest zero, a fixed value that is easy to write out.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <string_view>

namespace vek::host {

// "01" followed by 62 zeros.
inline constexpr challenges::satisfiability::Seed kDefaultSeed = {1};
inline constexpr std::string_view kDefaultSeedText =
    "0100000000000000000000000000000000000000000000000000000000000000";

// True when bytes 0..7 are all zero: the solver's stream would not move.
bool seed_stalls_solver(const challenges::satisfiability::Seed& seed) noexcept;

// Writes a warning naming the option to standard error when seed_stalls_solver(seed).
void warn_if_seed_stalls_solver(std::string_view option,
                                const challenges::satisfiability::Seed& seed);

} // namespace vek::host
