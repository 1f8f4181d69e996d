// The solver's only source of randomness: a 64-bit shift-register generator with two shift steps,
// seeded from the challenge, so that one challenge always takes the same search path.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "core/list.h"
#include "src/satisfiability/talvex/simplify.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

struct RandomStream {
    // Bytes 0 to 7 of the seed, little-endian; the other bytes play no part.
    static RandomStream from_seed(const challenges::satisfiability::Seed& seed) noexcept;

    // Advances the state by one step and returns the new state. State 0 is a fixed point.
    std::uint64_t next_draw() noexcept {
        state ^= state << 13;
        state ^= state >> 7;
        return state;
    }

    std::uint64_t state = 0;
};

// A draw as a random bit: set when its most significant bit is.
constexpr std::uint8_t random_bit(std::uint64_t draw) noexcept {
    return static_cast<std::uint8_t>(draw >> 63);
}

// The starting values of `num_variables` variables: a forced variable takes its forced value,
// every other one, in ascending order, the random bit of one draw.
core::List<std::uint8_t> initial_values(const ForcedValues& forced, std::uint64_t num_variables,
                                        RandomStream& stream);

} // namespace vek::algorithms::satisfiability::talvex
