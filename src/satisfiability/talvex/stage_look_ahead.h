// How far ahead the stages before the search (simplification and building the indexes) ask for
// the entries they will touch. Each literal of those stages lands on a random variable; once the
// per-variable arrays outgrow the processor's caches, a literal that was not asked for early
// waits for memory on its own. Below that size the entries are at hand anyway, and asking only
// adds instructions to every literal.
#pragma once

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

// How many clauses ahead a stage asks.
inline constexpr std::uint64_t kLookAhead = 16;

// The number of variables from which the stages ask ahead: with 4-byte occurrence entries at a
// few literals per variable and 12-byte variable entries, the arrays then leave the caches.
inline constexpr std::uint64_t kLookAheadFromVariables = std::uint64_t{1} << 18;

constexpr bool stages_look_ahead(std::uint64_t num_variables) noexcept {
    return num_variables >= kLookAheadFromVariables;
}

} // namespace vek::algorithms::satisfiability::talvex
