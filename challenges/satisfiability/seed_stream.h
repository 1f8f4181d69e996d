// SeedStream: the ChaCha12 keystream keyed by a challenge seed (stream number 0, block counter
// from 0), handed out one little-endian 32-bit word at a time. It computes four blocks per
// refill; the grouping never shows in the words, which are the keystream in order.
#pragma once

#include "challenges/satisfiability/chacha12.h"
#include "challenges/satisfiability/challenge.h"

#include <array>
#include <cstdint>

namespace vek::challenges::satisfiability {

class SeedStream {
public:
    static constexpr std::uint32_t kBlocksPerRefill = 4;
    static constexpr std::uint32_t kBufferWords = kBlocksPerRefill * 16;

    // Key word i is the little-endian value of seed bytes 4i to 4i + 3.
    explicit SeedStream(const Seed& seed) noexcept;

    std::uint32_t next_word() noexcept;

private:
    void refill() noexcept;

    ChaChaKey key_{};
    std::uint64_t next_block_ = 0;
    std::array<std::uint32_t, kBufferWords> buffer_{};
    // The buffer starts empty: the first word triggers the first refill.
    std::uint32_t read_index_ = kBufferWords;
};

} // namespace vek::challenges::satisfiability
