// The text form of a Solution: base64 (the original alphabet, with padding) of the zstd
// compression of this binary serialisation, all integers little-endian:
//
//   byte 0            format version, 1
//   bytes 1..8        n, the number of variables (u64)
//   bytes 9..         ceil(n / 8) bytes of assignment bits: variable v is bit (v - 1) % 8 of
//                     byte (v - 1) / 8, the lowest bit first, 1 meaning true; the unused high
//                     bits of the last byte are 0
//
// The zstd frame records its content size. The decoder accepts exactly this and nothing else:
// one frame, nothing after it, the right byte count for n, no stray padding bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// The sentence every rejection starts with, naming the form that was expected.
inline constexpr std::string_view kSolutionFormExpectation =
    "expected a base64-encoded, zstd-compressed, binary-serialised Solution";

// `assignment` holds one value, 0 or 1, per variable.
std::string encode_solution(std::span<const std::uint8_t> assignment);

// The assignment, one byte 0 or 1 per variable. Throws InputError with
// "<kSolutionFormExpectation>: <what was wrong>".
std::vector<std::uint8_t> decode_solution(std::string_view text);

} // namespace vek::host
