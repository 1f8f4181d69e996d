// The interface of the fuel probe: a metered copy of the solver's stages in a library of its
// own, which a benchmark loads beside the module to read the fuel of each stage apart and the
// fuel of every single move of the search.
#pragma once

#include <cstdint>

namespace vek::bench {

// The fuel of each stage of one call, in the order in which the call runs them.
struct StageFuel {
    std::int64_t measure_clauses = 0;
    std::int64_t simplify = 0;
    std::int64_t initial_values = 0;
    std::int64_t indexes = 0;
    std::int64_t search = 0;
    std::uint64_t clauses = 0; // after simplification
    std::uint64_t flips = 0;
};

// Which way the move-by-move run makes its moves: as the search over the challenge makes them,
// or the one way or the other whatever the challenge's size (the moves are the same; their
// fuel is not).
enum class MoveWay : std::int32_t { as_the_search, in_cache, out_in_memory };

// One move of the search as the probe saw it: its fuel, and the counts of the work it did, by
// part. A clause's scan ranks each variable after the first as lower than the best so far, equal
// to it, or above; an occurrence of the flipped variable either gains or loses a true literal,
// and some of those change the unsatisfied set or a break count.
struct FlipRecord {
    std::int64_t fuel = 0;
    std::uint32_t clause_length = 0;
    std::uint32_t lower = 0;
    std::uint32_t equal = 0;
    std::uint32_t draws = 0;
    std::uint32_t gaining = 0;       // occurrences whose literal turns true
    std::uint32_t losing = 0;        // occurrences whose literal turns false
    std::uint32_t satisfied = 0;     // gaining clauses that leave the unsatisfied set
    std::uint32_t freed = 0;         // gaining clauses whose only true literal stops breaking
    std::uint32_t unsatisfied = 0;   // losing clauses that join the unsatisfied set
    std::uint32_t made_critical = 0; // losing clauses left with one true literal
};

using FlipSink = void (*)(void* context, const FlipRecord& flip);

// The name under which the probe library exports its one function.
inline constexpr const char* kStageFuelSymbol = "vek_profile_stages";

} // namespace vek::bench

// Runs a whole call's stages on `challenge` (a challenge record of the solver's own layout) and
// writes their fuel to `fuel`; then, unless `sink` is null, runs the search once more move by
// move, made the way `way` says, giving `sink` each move.
extern "C" void vek_profile_stages(const void* challenge, vek::bench::FlipSink sink, void* context,
                                   vek::bench::StageFuel* fuel, vek::bench::MoveWay way);
