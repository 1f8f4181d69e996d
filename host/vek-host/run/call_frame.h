// A call as the tool hands it to a process that serves call after call, in two parts: the head
// (the budget, the hyperparameter text, the bytes the challenge is counted at, its seed, its
// number of variables and the lengths of its two arrays), which goes through the socket, and the
// arrays themselves (each clause's end, then the literals, as they lie in memory), which go
// through a memory file both processes map. The encoding is private to the two ends (both are
// this executable on this machine), laid out as sys/byte_frame.h lays out numbers and strings.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <cstddef>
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

// Appends the call's head to `out`.
void append_call_head(std::string& out, const FramedCall& call, const FlatChallenge& challenge);

// The bytes the challenge's arrays take, and those bytes written at `into` (as many of them,
// aligned for a clause end).
std::size_t call_arrays_size(const FlatChallenge& challenge) noexcept;
void write_call_arrays(std::byte* into, const FlatChallenge& challenge) noexcept;

// A head as read back: the call, and what the challenge takes from it.
struct CallHead {
    FramedCall call;
    challenges::satisfiability::Seed seed{};
    std::uint64_t num_variables = 0;
    std::size_t clauses = 0;
    std::size_t literals = 0;

    // The bytes of the arrays that follow it: call_arrays_size of its challenge.
    std::size_t arrays_size() const noexcept;
};

// Reads a head; none when the bytes are not a whole head, or its arrays could not be held.
std::optional<CallHead> decode_call_head(std::string_view bytes);

// Makes `challenge` (whose storage is reused) the head's, its clauses from the arrays at `arrays`
// (head.arrays_size() bytes, aligned as write_call_arrays wrote them); false when its clause ends
// do not mark out its literals.
bool take_call_arrays(const CallHead& head, const std::byte* arrays, FlatChallenge& challenge);

} // namespace vek::host
