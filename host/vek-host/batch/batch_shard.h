// One shard of a batch: with N shards, shard I takes exactly the seed indexes i with
// i mod N = I, so that N machines each running one shard cover the batch once. The seeds
// themselves follow the batch's seed rule unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

struct BatchShard {
    std::uint64_t index = 0; // I, below count
    std::uint64_t count = 1; // N, at least 1

    // How many of the seed indexes 0..seeds-1 belong to this shard.
    std::uint64_t size(std::uint64_t seeds) const noexcept;
    // The seed index of this shard's k-th challenge, k below size(seeds).
    std::uint64_t seed_index(std::uint64_t k) const noexcept { return index + k * count; }
    bool contains(std::uint64_t seed_index) const noexcept { return seed_index % count == index; }

    // "I/N".
    std::string text() const;
};

// "I/N" in decimal with 0 <= I < N; anything else is an InputError that says what was expected.
BatchShard parse_batch_shard(std::string_view text);

} // namespace vek::host
