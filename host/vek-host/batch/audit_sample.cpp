/*
 * Draws distinct positions below a total, repeatably from a seed, and returns them in ascending
 * order. A 64-bit generator feeds a bounded draw, which picks each step's swap in a partial
 * shuffle.
 */
#include "host/vek-host/batch/audit_sample.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace vek::host {
namespace {

std::uint64_t splitmix64(std::uint64_t& state) noexcept {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Uniform in 0..bound-1 by rejection, so that no position is favoured.
std::uint64_t below(std::uint64_t bound, std::uint64_t& state) noexcept {
    // The largest multiple of bound within the 64-bit maximum, so each remainder is equally
    // likely: for bound 10 the maximum ends in 5, and the top six values are drawn again. The
    // bound must not be zero.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                          std::numeric_limits<std::uint64_t>::max() % bound;
    std::uint64_t value = 0;
    do {
        value = splitmix64(state);
    } while (value >= limit);
    return value % bound;
}

} // namespace

std::vector<std::uint64_t> draw_sample(std::uint64_t total, std::uint64_t count,
                                       std::uint64_t seed) {
    // Asking for more than there are gives every position, and keeps total - i at 1 or more below.
    count = std::min(count, total);
    // The first `count` steps of a Fisher-Yates shuffle, the swapped positions kept sparse.
    std::unordered_map<std::uint64_t, std::uint64_t> swapped;
    auto at = [&](std::uint64_t i) {
        auto found = swapped.find(i);
        return found == swapped.end() ? i : found->second;
    };
    std::uint64_t state = seed;
    std::vector<std::uint64_t> drawn;
    drawn.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t j = i + below(total - i, state);
        std::uint64_t picked = at(j);
        // Position j takes what i held, so no value is drawn twice. With total 5, drawing j = 3 at
        // i = 0 picks 3 and leaves 0 there; j = 3 again at i = 1 picks 0.
        swapped[j] = at(i);
        drawn.push_back(picked);
    }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
}

} // namespace vek::host
