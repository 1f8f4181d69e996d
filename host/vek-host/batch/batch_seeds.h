// The seeds of a batch, derived reproducibly from its first seed. The solver takes only seed
// bytes 0..7 for its own randomness, so the derivation varies exactly those: the same batch is
// the same challenges, and seed i of a batch is also what "solve --seed" accepts.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <cstdint>
#include <string_view>

namespace vek::host {

inline constexpr std::string_view kBatchSeedRule =
    "seed i = first seed with bytes 0..7, read as a little-endian u64, plus i (wrapping); "
    "bytes 8..31 unchanged";

challenges::satisfiability::Seed batch_seed(const challenges::satisfiability::Seed& first,
                                            std::uint64_t index) noexcept;

} // namespace vek::host
