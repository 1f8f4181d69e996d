/*
 * Fills the bytes in ascending order, one keystream word each, so a single 64-word refill covers
 * all 32 draws.
 */
#include "challenges/satisfiability/seed_expansion.h"

#include "challenges/satisfiability/seed_stream.h"

namespace vek::challenges::satisfiability {

Seed expand_seed(const Seed& seed) noexcept {
    SeedStream stream(seed);
    Seed expanded{};
    for (std::uint8_t& byte : expanded) {
        byte = static_cast<std::uint8_t>(stream.next_word());
    }
    return expanded;
}

} // namespace vek::challenges::satisfiability
