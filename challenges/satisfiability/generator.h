// The instance generator: a random formula of three-literal clauses, drawn from a 32-byte seed
// and a track. The draw is a function of the seed and the track alone, fixed bit for bit, so that
// every host draws the same clauses in the same order from the same inputs.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <cstdint>
#include <span>

namespace vek::challenges::satisfiability {

// Largest num_variables that the draws can represent: variable numbers are signed 32-bit, drawn
// from [1, n + 1) with n + 1 computed in 32 bits.
inline constexpr std::uint64_t kMaxNumVariables = (std::uint64_t{1} << 31) - 2;

// Every clause drawn has three literals.
inline constexpr std::uint64_t kLiteralsPerClause = 3;

// floor(n * clause_ratio / 1000): how many clauses a draw on `track` holds, for a track that
// check_track accepts (for others the count may not fit in 64 bits). Below 2^54, so that the
// count of their literals fits too.
std::uint64_t clause_count(const Track& track) noexcept;

// The check every draw makes before it draws: a track with num_variables outside
// 1..kMaxNumVariables is an unrecoverable error, whose message says why the draws cannot
// represent it.
void check_track(const Track& track);

// The draw as one flat array: clause i is literals[3i], literals[3i + 1], literals[3i + 2], each
// literal's variable uniform in 1..n and its sign a fair coin. Every variable of every clause is
// drawn before any sign, each in row-major order. `literals` must hold exactly
// kLiteralsPerClause * clause_count(track) entries, whose values are never read: a caller that
// draws one challenge after another may hand in the same storage each time.
void draw_literals_into(const Seed& seed, const Track& track, const std::span<Literal>& literals);

// The same clauses, each in a list of its own; the result carries a copy of `seed` and n.
Challenge generate_instance(const Seed& seed, const Track& track);

} // namespace vek::challenges::satisfiability
