// A call as the tool hands it to a process that serves call after call: the budget, the
// hyperparameter text, the bytes the challenge is counted at, and the challenge itself, literals
// and clause ends as they lie in memory. The encoding is private to the two ends (both are this
// executable on this machine), laid out as sys/byte_frame.h lays out numbers and strings.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

struct FramedCall {
    std::int64_t fuel = 0;
    std::optional<std::string> hyperparameters;
    // The challenge's bytes as the process that drew it holds them: a call counts them against
    // its memory limit as that process would.
    std::uint64_t lent_bytes = 0;
};

// Appends the call's frame to `out`.
void append_call_frame(std::string& out, const FramedCall& call, const FlatChallenge& challenge);

// Reads a frame into `call` and `challenge` (whose storage is reused); false when the bytes are
// not a whole frame.
bool decode_call_frame(std::string_view bytes, FramedCall& call, FlatChallenge& challenge);

} // namespace vek::host
