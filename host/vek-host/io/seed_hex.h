// The text form of a challenge seed on the command line: exactly 64 hexadecimal digits, two per
// byte, byte 0 first.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <string>
#include <string_view>

namespace vek::host {

// Upper- and lower-case digits are accepted; anything else is a std::invalid_argument whose
// message says what was expected and what was wrong.
challenges::satisfiability::Seed parse_seed_hex(std::string_view text);

// 64 lower-case digits, the form parse_seed_hex reads.
std::string seed_hex(const challenges::satisfiability::Seed& seed);

} // namespace vek::host
