/*
 * Derives a call's seed by adding its index to the first eight bytes of the batch's first seed.
 */
#include "host/vek-host/batch/batch_seeds.h"

namespace vek::host {

challenges::satisfiability::Seed batch_seed(const challenges::satisfiability::Seed& first,
                                            std::uint64_t index) noexcept {
    std::uint64_t low = 0;
    // Starts from byte 7 so that byte 0 ends up lowest. Bytes ff 00 plus index 1 become 00 01, the
    // carry moving up.
    for (int i = 7; i >= 0; --i) {
        low = (low << 8) | first[static_cast<std::size_t>(i)];
    }
    low += index; // unsigned: wraps modulo 2^64
    challenges::satisfiability::Seed seed = first;
    for (std::size_t i = 0; i < 8; ++i) {
        seed[i] = static_cast<std::uint8_t>(low >> (8 * i));
    }
    return seed;
}

} // namespace vek::host
