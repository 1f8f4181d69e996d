// UniformRange: a uniform signed 32-bit value from a half-open range [low, high), drawn by
// widening multiplication with rejection. A 32-bit output x maps to low + (x * range >> 32);
// the low half of the product says whether x falls into the short last stripe that would make
// some values more likely than others, and then x is rejected and another output drawn.
#pragma once

#include "core/source_location.h"

#include <cstdint>

namespace vek::challenges::satisfiability {

class UniformRange {
public:
    // low must be below high; otherwise the range is empty, an unrecoverable error reported at
    // the caller's location.
    UniformRange(std::int32_t low, std::int32_t high,
                 const core::SourceLocation& where = core::SourceLocation::current());

    // One value; every rejected attempt takes one more output from `source` (an InstanceRng,
    // or anything else with next_u32()).
    template <class Source>
    std::int32_t draw(Source& source) {
        for (;;) {
            const std::uint64_t product = std::uint64_t{source.next_u32()} * range_;
            if (static_cast<std::uint32_t>(product) <= zone_) {
                // In [low, high): the sum wraps in 32 bits only on its way there.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(low_) +
                                                 static_cast<std::uint32_t>(product >> 32));
            }
        }
    }

    std::int32_t low() const noexcept { return low_; }
    // Number of values, high - low, at least 1.
    std::uint32_t range() const noexcept { return range_; }
    // Largest accepted low half of a product: 2^32 - 1 minus (2^32 - range) mod range.
    std::uint32_t zone() const noexcept { return zone_; }

private:
    std::int32_t low_;
    std::uint32_t range_;
    std::uint32_t zone_;
};

} // namespace vek::challenges::satisfiability
