// The text form of a Track, for host tools: "num_variables=N,clause_ratio=R". Both keys are
// required, each exactly once, in either order; values are unsigned decimal numbers that fit
// their fields (64 and 32 bits); nothing else is allowed, not even spaces. Host side only: this
// code is not part of the module.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <stdexcept>
#include <string_view>

namespace vek::challenges::satisfiability {

// What every rejection says it expected.
inline constexpr std::string_view kTrackTextExpectation =
    "a string of the form 'key=value,key=value'";

// A rejected text; the message quotes the text, the expectation, and what was wrong.
class TrackTextError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

Track parse_track_text(std::string_view text);

} // namespace vek::challenges::satisfiability
