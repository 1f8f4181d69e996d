/*
 * Words are served from a 64-word buffer, which is recomputed only when a read finds it used up.
 */
#include "challenges/satisfiability/seed_stream.h"

#include "challenges/satisfiability/little_endian.h"

#include <span>

namespace vek::challenges::satisfiability {

SeedStream::SeedStream(const Seed& seed) noexcept {
    std::span<const std::uint8_t, 32> bytes(seed);
    for (std::size_t i = 0; i < key_.size(); ++i) {
        key_[i] = load_little_endian_32(bytes.subspan(4 * i).first<4>());
    }
}

std::uint32_t SeedStream::next_word() noexcept {
    if (read_index_ == kBufferWords) {
        refill();
    }
    return buffer_[read_index_++];
}

// Blocks next_block_ .. next_block_ + 3, in this order, fill the buffer from its start.
void SeedStream::refill() noexcept {
    for (std::uint32_t block = 0; block < kBlocksPerRefill; ++block) {
        ChaChaBlock words = chacha12_block(key_, next_block_ + block);
        for (std::size_t i = 0; i < words.size(); ++i) {
            // Word 3 of block 2 lands in slot 35.
            buffer_[16 * block + i] = words[i];
        }
    }
    // Without this advance the next refill would repeat the same words; without the reset below,
    // next_word would read past the buffer.
    next_block_ += kBlocksPerRefill;
    read_index_ = 0;
}

} // namespace vek::challenges::satisfiability
