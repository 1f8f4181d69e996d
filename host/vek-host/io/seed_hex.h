// The text forms of a challenge seed: exactly 64 hexadecimal digits, two per byte, byte 0 first,
// the form records keep; and on the command line also a decimal number, for a seed that is easy
// to type and to count up from.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <string>
#include <string_view>

namespace vek::host {

// Upper- and lower-case digits are accepted; anything else is a std::invalid_argument whose
// message says what was expected and what was wrong.
challenges::satisfiability::Seed parse_seed_hex(std::string_view text);

// How a command-line seed may be written, for the options' help.
inline constexpr std::string_view kSeedArgumentForms =
    "64 hex digits (byte 0 first), or a decimal number N up to 2^64-1, which is the seed with N "
    "in bytes 0..7, little-endian, and the rest zero";

// A seed on the command line: 64 characters are read by parse_seed_hex, and any other text as a
// decimal number N (digits only) in 0..2^64-1, the seed with N in bytes 0..7, little-endian, and
// bytes 8..31 zero. Anything else is a std::invalid_argument that names both forms.
challenges::satisfiability::Seed parse_seed_argument(std::string_view text);

// 64 lower-case digits, the form parse_seed_hex reads.
std::string seed_hex(const challenges::satisfiability::Seed& seed);

} // namespace vek::host
