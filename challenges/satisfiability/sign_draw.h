// Sign draw: a fair choice between +1 and -1 from one whole 64-bit output, decided by its top
// bit alone (1 gives +1); the other 63 bits are dropped.
#pragma once

#include <cstdint>

namespace vek::challenges::satisfiability {

// `source`: an InstanceRng, or anything else with next_u64().
template <class Source>
std::int32_t draw_sign(Source& source) {
    return (source.next_u64() >> 63) != 0 ? 1 : -1;
}

} // namespace vek::challenges::satisfiability
