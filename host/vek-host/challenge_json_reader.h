// Reads the structured form of a Challenge, as "vek-host generate --format json" writes it:
//
//   {"seed": "<64 hex digits>", "num_variables": N, "clauses": [[1, -2, 3], ...]}
//
// Fields may come in any order; each must be present once, and no other is allowed. Literals are
// signed 32-bit integers; as in the record itself, no further rule is imposed on them. The text
// is read as a stream, so a large challenge never exists as a JSON document in memory.
// Malformed input is an InputError "<source>: <what>", in the wording of a typed decoder:
// "invalid type: sequence, expected struct Challenge", "unknown field `foo`, expected field
// identifier ...", "missing field `clauses`", "clauses[2][0]: invalid value: ...".
#pragma once

#include "host/vek-host/flat_challenge.h"

#include <istream>
#include <string_view>

namespace vek::host {

FlatChallenge read_challenge_json(std::istream& input, std::string_view source_name);

} // namespace vek::host
