// From which size building the indexes works for memory rather than for the caches: how far
// ahead it asks for the entries it will touch, and from how many variables it does so and fills
// the occurrences by buckets. Each literal lands on a random variable; once the per-variable
// arrays outgrow the processor's caches, a literal that was not asked for early waits for memory
// on its own. Below that size the entries are at hand anyway, and asking only adds instructions
// to every literal. Simplification does not ask: its two bytes per variable stay in the caches
// at the sizes where the indexes' arrays have left them, and asking cost more fuel than it saved
// time.
#pragma once

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

// How many clauses ahead building the indexes asks.
inline constexpr std::uint64_t kLookAhead = 16;

// The number of variables from which building the indexes works for memory: with 4-byte occurrence
// entries at a few literals per variable and 12-byte variable entries, the arrays then leave the
// caches.
inline constexpr std::uint64_t kLookAheadFromVariables = std::uint64_t{1} << 18;

constexpr bool stages_look_ahead(std::uint64_t num_variables) noexcept {
    return num_variables >= kLookAheadFromVariables;
}

} // namespace vek::algorithms::satisfiability::talvex
