/*
 * Both routes only compute the four state words; the stepping is in the header, and all-zero bytes
 * are diverted before any word is loaded.
 */
#include "challenges/satisfiability/instance_rng.h"

#include "challenges/satisfiability/little_endian.h"

#include <algorithm>
#include <span>

namespace vek::challenges::satisfiability {

InstanceRng InstanceRng::from_bytes(const Seed& bytes) noexcept {
    if (std::ranges::all_of(bytes, [](std::uint8_t byte) { return byte == 0; })) {
        return from_number(0);
    }
    std::span<const std::uint8_t, 32> all(bytes);
    State state{};
    for (std::size_t j = 0; j < state.size(); ++j) {
        state[j] = load_little_endian_64(all.subspan(8 * j).first<8>());
    }
    return InstanceRng(state);
}

InstanceRng InstanceRng::from_number(std::uint64_t number) noexcept {
    State state{};
    for (std::uint64_t& word : state) {
        // Adding first keeps a start of 0 from giving a zero first word. The four sums differ
        // modulo 2^64 and the mixing is invertible, so at most one word is zero.
        number += 0x9E3779B97F4A7C15;
        std::uint64_t z = number;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        word = z ^ (z >> 31);
    }
    return InstanceRng(state);
}

} // namespace vek::challenges::satisfiability
