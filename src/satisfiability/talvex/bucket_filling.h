// From which size building the indexes fills the occurrences by buckets of runs rather than
// straight into their runs. Each literal lands on a random run; once the arrays a literal
// touches outgrow the processor's caches, a literal written straight into its run waits for
// memory on its own, while a bucket's stretch stays in the cache. Below that size the runs are
// at hand anyway, and the buckets only add a walk over the entries.
#pragma once

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

// The number of variables from which building the indexes fills by buckets: with 4-byte
// occurrence entries at a few literals per variable and a cursor per run, the arrays then leave
// the caches.
inline constexpr std::uint64_t kBucketsFromVariables = std::uint64_t{1} << 18;

constexpr bool fills_by_buckets(std::uint64_t num_variables) noexcept {
    return num_variables >= kBucketsFromVariables;
}

} // namespace vek::algorithms::satisfiability::talvex
