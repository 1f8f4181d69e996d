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

// The characters of the text form: the base64 alphabet and its padding.
inline constexpr std::string_view kSolutionTextCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The sentence every rejection starts with, naming the form that was expected.
inline constexpr std::string_view kSolutionFormExpectation =
    "expected a base64-encoded, zstd-compressed, binary-serialised Solution";

// `assignment` holds one value, 0 or 1, per variable.
std::string encode_solution(std::span<const std::uint8_t> assignment);

// Variables a 32-bit literal can name at most; a longer assignment could never be checked.
inline constexpr std::uint64_t kMaxSolutionVariables = std::uint64_t{1} << 31;

// The most characters the text of a Solution of `num_variables` variables takes: the base64 of
// the largest zstd frame its serialisation can make (stored uncompressed, with every header).
std::uint64_t solution_text_bound(std::uint64_t num_variables) noexcept;

// Refuses a text that runs past solution_text_bound(max_variables), of which `start` holds the
// first characters (of kSolutionTextCharacters alone): by the n its header gives, when the start
// decodes that far and gives more than `max_variables`, and otherwise by its length. Throws
// InputError "<kSolutionFormExpectation>: <what was wrong>".
[[noreturn]] void refuse_overlong_solution(std::string_view start, std::uint64_t max_variables);

// Checks the text's outer form alone: base64 of something that starts as a zstd frame. `text`
// may be the start of a longer text (`whole` false): then its characters are checked, and the
// frame's header once the start holds it. A text it passes may still be refused by
// decode_solution. Throws the InputError decode_solution would.
void check_solution_form(std::string_view text, bool whole = true);

// The assignment, one byte 0 or 1 per variable. A header declaring more than `max_variables`
// is refused before anything after it is decompressed, and the decompressed bytes never exceed
// what the header's n takes by more than one. Throws InputError with
// "<kSolutionFormExpectation>: <what was wrong>".
std::vector<std::uint8_t> decode_solution(std::string_view text,
                                          std::uint64_t max_variables = kMaxSolutionVariables);

} // namespace vek::host
