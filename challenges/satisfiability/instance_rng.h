// InstanceRng: the Xoshiro256++ generator from which every draw of an instance is taken. It is
// seeded from 32 bytes, or through SplitMix64 from a number; its state is never all zero, the
// one state Xoshiro256++ cannot leave.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <array>
#include <bit>
#include <cstdint>

namespace vek::challenges::satisfiability {

class InstanceRng {
public:
    using State = std::array<std::uint64_t, 4>;

    // State word j is the little-endian value of bytes 8j to 8j + 7. Thirty-two zero bytes
    // would give the all-zero state; they seed from the number 0 instead.
    static InstanceRng from_bytes(const Seed& bytes) noexcept;
    // The four state words are the first four outputs of SplitMix64 started at `number`.
    static InstanceRng from_number(std::uint64_t number) noexcept;

    std::uint64_t next_u64() noexcept {
        const std::uint64_t result = std::rotl(s_[0] + s_[3], 23) + s_[0];
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = std::rotl(s_[3], 45);
        return result;
    }

    // The upper half of the next 64-bit output; its lower half is dropped.
    std::uint32_t next_u32() noexcept { return static_cast<std::uint32_t>(next_u64() >> 32); }

    const State& state() const noexcept { return s_; }

private:
    explicit InstanceRng(const State& state) noexcept : s_(state) {}

    State s_;
};

} // namespace vek::challenges::satisfiability
