#include "src/satisfiability/talvex/random_stream.h"

namespace vek::algorithms::satisfiability::talvex {

RandomStream RandomStream::from_seed(const challenges::satisfiability::Seed& seed) noexcept {
    std::uint64_t state = 0;
    for (int byte = 7; byte >= 0; --byte) {
        state = state << 8 | seed[static_cast<std::size_t>(byte)];
    }
    return RandomStream{state};
}

core::List<std::uint8_t> initial_values(const ForcedValues& forced, std::uint64_t num_variables,
                                        RandomStream& stream) {
    auto values = core::List<std::uint8_t>::zeroed(num_variables);
    std::uint8_t* value = values.data();
    const std::uint8_t* forced_true = forced.forced_true.data();
    const std::uint8_t* forced_false = forced.forced_false.data();
    for (std::uint64_t index = 0; index < num_variables; ++index) {
        if (forced_true[index] != 0) {
            value[index] = 1;
        } else if (forced_false[index] == 0) {
            value[index] = random_bit(stream.next_draw());
        }
    }
    return values;
}

} // namespace vek::algorithms::satisfiability::talvex
