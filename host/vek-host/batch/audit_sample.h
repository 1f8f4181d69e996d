// A seeded draw of records for spot checks: the same seed, count and number of records draw the
// same records on every machine, since the draw uses its own generator (splitmix64) and no
// library distribution.
#pragma once

#include <cstdint>
#include <vector>

namespace vek::host {

// `count` distinct positions of 0..total-1 (all of them when count >= total), in increasing
// order.
std::vector<std::uint64_t> draw_sample(std::uint64_t total, std::uint64_t count,
                                       std::uint64_t seed);

} // namespace vek::host
