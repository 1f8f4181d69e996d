// The text form of a Solution: base64 (the original alphabet, with padding) of the zstd
// compression of this binary serialisation, all integers little-endian:
//
//   byte 0            format version, 1
//   bytes 1..8        n, the number of variables (u64)
//   bytes 9..         ceil(n / 8) bytes of assignment bits: variable v is bit (v - 1) % 8 of
//                     byte (v - 1) / 8, the lowest bit first, 1 meaning true; the unused high
//                     bits of the last byte are 0
//
// The encoder's zstd frame records its content size; the decoder takes any one frame, with or
// without it (a compressor writing to a pipe leaves it out), and nothing else: one frame,
// nothing after it, the right byte count for n, no stray padding bits.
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

// Variables a 32-bit literal can name at most; a longer assignment could never be checked.
inline constexpr std::uint64_t kMaxSolutionVariables = std::uint64_t{1} << 31;

// Checks the text's outer form alone: base64 of something that starts as a zstd frame. A text
// it passes may still be refused by decode_solution. Throws the InputError decode_solution would.
void check_solution_form(std::string_view text);

// The assignment, one byte 0 or 1 per variable. A header declaring more than `max_variables`
// is refused before anything after it is decompressed, and the decompressed bytes never exceed
// what the header's n takes by more than one. Throws InputError with
// "<kSolutionFormExpectation>: <what was wrong>".
std::vector<std::uint8_t> decode_solution(std::string_view text,
                                          std::uint64_t max_variables = kMaxSolutionVariables);

} // namespace vek::host
