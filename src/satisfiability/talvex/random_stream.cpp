#include "src/satisfiability/talvex/random_stream.h"

#include <algorithm>

namespace vek::algorithms::satisfiability::talvex {

RandomStream RandomStream::from_seed(const challenges::satisfiability::Seed& seed) noexcept {
    std::uint64_t state = 0;
    for (int byte = 7; byte >= 0; --byte) {
        state = state << 8 | seed[static_cast<std::size_t>(byte)];
    }
    return RandomStream{state};
}

namespace {

// Variables given their starting values per call: few enough that a call's cost stays small.
constexpr std::uint64_t kValuesChunk = 256;

// Kept out of line: the metering debits fuel when a function returns, so every chunk debits it.
[[gnu::noinline]] void draw_values(std::uint8_t* value, const std::uint8_t* forced_true,
                                   const std::uint8_t* forced_false, std::uint64_t count,
                                   RandomStream& stream) {
    for (std::uint64_t index = 0; index < count; ++index) {
        if (forced_true[index] != 0) {
            value[index] = 1;
        } else if (forced_false[index] == 0) {
            value[index] = random_bit(stream.next_draw());
        }
    }
}

} // namespace

core::List<std::uint8_t> initial_values(const ForcedValues& forced, std::uint64_t num_variables,
                                        RandomStream& stream) {
    auto values = core::List<std::uint8_t>::zeroed(num_variables);
    for (std::uint64_t first = 0; first < num_variables; first += kValuesChunk) {
        draw_values(values.data() + first, forced.forced_true.data() + first,
                    forced.forced_false.data() + first,
                    std::min(kValuesChunk, num_variables - first), stream);
    }
    return values;
}

} // namespace vek::algorithms::satisfiability::talvex
