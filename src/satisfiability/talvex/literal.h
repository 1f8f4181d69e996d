// How a signed literal names its variable inside the solver: literal l names the variable index
// |l| - 1 and is positive when l > 0.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Literal;

// The index of any literal the challenge may hold, computed in 64 bits so that no literal is
// undefined behaviour: the literal 0 names 2^64 - 1 (read unsigned) and the literal -2^31 names
// 2^31 - 1. Used where literals are still untested against the variable count.
constexpr std::uint64_t unchecked_variable_index(Literal literal) noexcept {
    std::int64_t wide = literal;
    return static_cast<std::uint64_t>((wide < 0 ? -wide : wide) - 1);
}

// The index of a literal of the simplified formula, which is never 0; every such index is below
// 2^31 and fits 32 bits.
constexpr std::uint32_t variable_index(Literal literal) noexcept {
    auto bits = static_cast<std::uint32_t>(literal);
    return (literal < 0 ? 0u - bits : bits) - 1u;
}

// Whether `literal` is true when its variable holds `value` (0 or 1).
constexpr bool is_true_under(Literal literal, std::uint8_t value) noexcept {
    return (literal > 0) == (value != 0);
}

} // namespace vek::algorithms::satisfiability::talvex
