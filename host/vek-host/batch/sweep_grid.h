// The grid of a sweep: every pairing of a variable count with a clause ratio, one track each,
// in the order the counts and ratios were given (sizes outermost).
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// More tracks than this is a mistyped range, not a sweep.
inline constexpr std::size_t kMaxSweepTracks = 100000;

struct SweepTrack {
    std::string text; // "num_variables=N,clause_ratio=R", as batch --track takes it
    challenges::satisfiability::Track track;
};

// "1000,10000": a comma-separated list of variable counts.
std::vector<std::uint64_t> parse_variable_list(std::string_view text);
// "3000:4500:100,4260": a comma-separated list of clause ratios (in thousandths), each a single
// value or FIRST:LAST:STEP, LAST included when the steps reach it.
std::vector<std::uint32_t> parse_ratio_list(std::string_view text);

// A track of the grid as batch --track takes it, and as the sweep's lines name it.
std::string sweep_track_text(std::uint64_t num_variables, std::uint32_t clause_ratio);

// The tracks of the grid, each checked as batch checks its --track; throws InputError on a
// track the generator cannot draw, a track named twice, or a grid of more than kMaxSweepTracks.
std::vector<SweepTrack> sweep_tracks(const std::vector<std::uint64_t>& variables,
                                     const std::vector<std::uint32_t>& ratios);

} // namespace vek::host
