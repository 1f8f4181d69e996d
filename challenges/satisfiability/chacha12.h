// The ChaCha block function reduced to 12 rounds, in the variant with a 64-bit block counter and
// a 64-bit stream number (nonce). The generator's streams only ever use stream number 0.
#pragma once

#include <array>
#include <cstdint>

namespace vek::challenges::satisfiability {

using ChaChaKey = std::array<std::uint32_t, 8>;
using ChaChaBlock = std::array<std::uint32_t, 16>;

// Keystream block number `counter` of `key` with stream number 0: sixteen words, to be read in
// order as little-endian 32-bit values.
ChaChaBlock chacha12_block(const ChaChaKey& key, std::uint64_t counter) noexcept;

} // namespace vek::challenges::satisfiability
