// The least memory the module's solver holds for a challenge, known before the call: for each
// variable (and one more) it keeps a one-byte value and an index entry of three 32-bit counts
// (the variable's break count and where its negative and positive occurrences begin), all held at
// once while it searches. A challenge whose floor exceeds the memory limit would only run until
// the module's request for those arrays is refused, after the work that precedes them (at
// n = 2^31 - 1, half a minute and gigabytes): the host refuses it before the call instead.
//
// The floor counts nothing of the clauses, so it stays below what the module really holds; an
// end-to-end test compares it with the module's measured peak.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <cstdint>

namespace vek::host {

inline constexpr std::uint64_t kModuleBytesPerVariable = 1 + 3 * sizeof(std::uint32_t);

// At most 13 * 2^31 for any challenge the readers accept: no overflow.
constexpr std::uint64_t module_memory_floor(std::uint64_t num_variables) noexcept {
    return kModuleBytesPerVariable * (num_variables + 1);
}

// Throws OutOfMemoryError naming the floor, the challenge's bytes and the limit when the floor
// and the challenge together exceed the limit in effect: the challenge lent to the module and
// the module's heap share the one limit of a call (its boundary record included, one entry per
// clause).
void check_module_memory_floor(const FlatChallenge& challenge);

} // namespace vek::host
