// Seed expansion: the 32 bytes that seed the instance's random stream, made from a challenge
// seed. Byte k is the low byte of keystream word k of a fresh SeedStream (keystream bytes 0, 4,
// 8, ..., 124); the upper 24 bits of each word are dropped.
#pragma once

#include "challenges/satisfiability/challenge.h"

namespace vek::challenges::satisfiability {

Seed expand_seed(const Seed& seed) noexcept;

} // namespace vek::challenges::satisfiability
