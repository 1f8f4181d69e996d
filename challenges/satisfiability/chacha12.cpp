/*
 * Computes one keystream block from a key and a block number, with no state kept between calls.
 * The input words are laid out first, then a copy is mixed by the rounds and the input is added
 * back. Blocks can therefore be computed in any order.
 */
#include "challenges/satisfiability/chacha12.h"

#include <bit>
#include <cstddef>

namespace vek::challenges::satisfiability {
namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::array<std::uint32_t, 4> kConstants = {0x61707865, 0x3320646E, 0x79622D32,
                                                     0x6B206574};
// Each double round is a column round and a diagonal round, so 6 make 12 rounds.
constexpr int kDoubleRounds = 6;

void quarter_round(ChaChaBlock& x, std::size_t a, std::size_t b, std::size_t c,
                   std::size_t d) noexcept {
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 7);
}

ChaChaBlock input_state(const ChaChaKey& key, std::uint64_t counter) noexcept {
    ChaChaBlock state{};
    for (std::size_t i = 0; i < kConstants.size(); ++i) {
        state[i] = kConstants[i];
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        state[4 + i] = key[i];
    }
    // The counter goes in low word first: 2^32 + 5 gives word 12 the value 5 and word 13 the value
    // 1.
    state[12] = static_cast<std::uint32_t>(counter);
    state[13] = static_cast<std::uint32_t>(counter >> 32);
    // Words 14 and 15, the stream number, stay 0.
    return state;
}

} // namespace

ChaChaBlock chacha12_block(const ChaChaKey& key, std::uint64_t counter) noexcept {
    const ChaChaBlock input = input_state(key, counter);
    ChaChaBlock x = input;
    for (int round = 0; round < kDoubleRounds; ++round) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        // The first four calls mixed columns; these mix diagonals, carrying changes across
        // columns.
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    // Without this addition the rounds could be run backwards from the output to the key.
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] += input[i];
    }
    return x;
}

} // namespace vek::challenges::satisfiability
