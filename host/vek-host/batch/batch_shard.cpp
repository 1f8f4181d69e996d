/*
 * Counts the calls of a shard, which takes every count-th call from its index on, and converts
 * shards to and from the text I/N.
 */
#include "host/vek-host/batch/batch_shard.h"

#include "host/vek-host/sys/errors.h"

#include <charconv>

namespace vek::host {
namespace {

// A decimal number that fills `text`; no sign, no spaces.
bool parse_decimal(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // Comparing the stop with the end rejects trailing characters, as in 4x.
    return !text.empty() && error == std::errc{} && stop == end;
}

} // namespace

std::uint64_t BatchShard::size(std::uint64_t seeds) const noexcept {
    // Keeps the unsigned subtraction below from wrapping when the shard starts past the last call.
    if (index >= seeds) {
        return 0;
    }
    // Shard 1/4 of 10 calls has (10 - 1 - 1) / 4 + 1 = 3 of them: 1, 5 and 9.
    return (seeds - index - 1) / count + 1;
}

std::string BatchShard::text() const {
    return std::to_string(index) + "/" + std::to_string(count);
}

BatchShard parse_batch_shard(std::string_view text) {
    BatchShard shard;
    std::size_t slash = text.find('/');
    bool valid = slash != std::string_view::npos &&
                 parse_decimal(text.substr(0, slash), shard.index) &&
                 parse_decimal(text.substr(slash + 1), shard.count) && shard.count >= 1 &&
                 shard.index < shard.count;
    if (!valid) {
        throw InputError("--shard: expected I/N, shard I of N with 0 <= I < N (e.g. 0/4), got \"" +
                         std::string(text) + "\"");
    }
    return shard;
}

} // namespace vek::host
