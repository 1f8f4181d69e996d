// Percentiles by nearest rank: the p-th percentile of n values is the ceil(p/100 * n)-th
// smallest, always one of the values themselves (p100 is the maximum).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vek::host {

template <class T>
struct Percentiles {
    T p50{};
    T p90{};
    T max{};
};

// `values` must not be empty.
template <class T>
Percentiles<T> percentiles(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    auto rank = [&](std::uint64_t percent) {
        std::uint64_t n = values.size();
        std::uint64_t position = (percent * n + 99) / 100; // ceil(percent / 100 * n), from 1
        return values[static_cast<std::size_t>(std::max<std::uint64_t>(position, 1) - 1)];
    };
    return {rank(50), rank(90), values.back()};
}

} // namespace vek::host
