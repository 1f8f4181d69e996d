/*
 * Writes a call's head as a byte string and its clause arrays as raw memory, and reads both back.
 * The head carries the array lengths, so the reader decodes it first, learns from arrays_size how
 * many bytes the arrays take, and only then takes the arrays. The field order in append_call_head
 * and decode_call_head, and the array layout in write_call_arrays and take_call_arrays, must
 * change together.
 */
#include "host/vek-host/run/call_frame.h"

#include "host/vek-host/sys/byte_frame.h"

#include <cstring>
#include <limits>
#include <span>

namespace vek::host {
namespace {

// The arrays lie ends first: the literals after them keep the alignment of an end.
static_assert(alignof(std::size_t) % alignof(std::int32_t) == 0);

// Each array within a quarter of the address space, so that the bytes of both are a number.
constexpr std::size_t kMostArrayBytes = std::numeric_limits<std::size_t>::max() / 4;
constexpr std::size_t kMostClauses = kMostArrayBytes / sizeof(std::size_t);
constexpr std::size_t kMostLiterals = kMostArrayBytes / sizeof(std::int32_t);

// Does not check for overflow itself; decode_call_head keeps both counts under the limits above.
// With 8-byte ends, 3 clauses and 9 literals take 24 + 36 = 60 bytes.
std::size_t bytes_of_arrays(std::size_t clauses, std::size_t literals) noexcept {
    return clauses * sizeof(std::size_t) + literals * sizeof(std::int32_t);
}

} // namespace

void append_call_head(std::string& out, const FramedCall& call, const FlatChallenge& challenge) {
    append_i64(out, call.fuel);
    // The flag keeps an empty hyperparameter text apart from none at all: the first is written as
    // 1 and an empty string, the second as 0 alone.
    append_u64(out, call.hyperparameters ? 1 : 0);
    if (call.hyperparameters) {
        append_bytes(out, *call.hyperparameters);
    }
    append_u64(out, call.lent_bytes);
    append_bytes(out,
                 {reinterpret_cast<const char*>(challenge.seed.data()), challenge.seed.size()});
    append_u64(out, challenge.num_variables);
    append_u64(out, challenge.num_clauses());
    append_u64(out, challenge.literals().size());
}

std::size_t call_arrays_size(const FlatChallenge& challenge) noexcept {
    return bytes_of_arrays(challenge.num_clauses(), challenge.literals().size());
}

void write_call_arrays(std::byte* into, const FlatChallenge& challenge) noexcept {
    std::span<const std::size_t> ends = challenge.clause_ends();
    std::span<const std::int32_t> literals = challenge.literals();
    if (!ends.empty()) { // an empty array may lie at no address at all
        std::memcpy(into, ends.data(), ends.size_bytes());
    }
    if (!literals.empty()) {
        // The literals start right behind the last end, at byte 24 for three 8-byte ends, which is
        // where take_call_arrays looks for them.
        std::memcpy(into + ends.size_bytes(), literals.data(), literals.size_bytes());
    }
}

std::size_t CallHead::arrays_size() const noexcept {
    return bytes_of_arrays(clauses, literals);
}

std::optional<CallHead> decode_call_head(std::string_view bytes) {
    ByteReader reader(bytes);
    CallHead head;
    head.call.fuel = reader.i64();
    if (reader.u64() != 0) {
        head.call.hyperparameters = std::string(reader.bytes());
    }
    head.call.lent_bytes = reader.u64();
    std::string_view seed = reader.bytes();
    head.num_variables = reader.u64();
    std::uint64_t clauses = reader.u64();
    std::uint64_t literals = reader.u64();
    // The counts are checked while still 64 bits wide, before they are narrowed and multiplied; a
    // count too large could otherwise wrap to a small arrays_size. The seed's length must match
    // exactly, as the copy below fills the fixed array with that many bytes.
    if (!reader.complete() || !reader.at_end() || seed.size() != head.seed.size() ||
        clauses > kMostClauses || literals > kMostLiterals) {
        return std::nullopt;
    }
    std::memcpy(head.seed.data(), seed.data(), seed.size());
    head.clauses = static_cast<std::size_t>(clauses);
    head.literals = static_cast<std::size_t>(literals);
    return head;
}

bool take_call_arrays(const CallHead& head, const std::byte* arrays, FlatChallenge& challenge) {
    // The arrays lie in the writer's memory layout, at an address aligned for a clause end.
    std::span<const std::size_t> ends(reinterpret_cast<const std::size_t*>(arrays), head.clauses);
    // Nothing here can check the size of the memory behind the pointer: the caller must have made
    // sure that it holds head.arrays_size() bytes.
    std::span<const std::int32_t> literals(
        reinterpret_cast<const std::int32_t*>(arrays + ends.size_bytes()), head.literals);
    // Seed and variable count are replaced before the clauses are checked, so after a false result
    // the challenge is no longer the previous one and must not be used.
    challenge.seed = head.seed;
    challenge.num_variables = head.num_variables;
    return challenge.assign_clauses(literals, ends);
}

} // namespace vek::host
