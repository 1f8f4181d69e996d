// The records that pass between host, generator and solver, in their boundary layout: every
// growable list is core::List, so a Challenge the host built is read through this very type.
#pragma once

#include "core/list.h"

#include <talvex/module.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vek::challenges::satisfiability {

using Literal = std::int32_t;
using Clause = core::List<Literal>;
using Seed = std::array<std::uint8_t, 32>;

struct Challenge {
    core::List<Clause> clauses;
    Seed seed{};
    std::uint64_t num_variables = 0;
};

// Byte v - 1 holds the value of variable v: 1 true, 0 false.
struct Solution {
    core::List<std::uint8_t> assignment;
};

// The parameters a challenge is drawn from: n variables and clause_ratio / 1000 clauses per
// variable.
struct Track {
    std::uint64_t num_variables = 0;
    std::uint32_t clause_ratio = 0;
};

// The host reads and writes these records through the plain C declarations of the contract.
static_assert(sizeof(Challenge) == sizeof(TalvexChallenge));
static_assert(offsetof(Challenge, seed) == offsetof(TalvexChallenge, seed));
static_assert(offsetof(Challenge, num_variables) == offsetof(TalvexChallenge, num_variables));
static_assert(sizeof(Clause) == sizeof(TalvexClause));
static_assert(sizeof(Solution) == sizeof(TalvexSolution));

// The host's challenge, read through the module's own record type.
inline const Challenge& challenge_from_host(const TalvexChallenge* challenge) noexcept {
    return *reinterpret_cast<const Challenge*>(challenge);
}

} // namespace vek::challenges::satisfiability
