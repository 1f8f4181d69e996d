// Reads the structured form of a Challenge, as "vek-host generate --format json" writes it:
//
//   {"seed": "<64 hex digits>", "num_variables": N, "clauses": [[1, -2, 3], ...]}
//
// Fields may come in any order; each must be present once, and no other is allowed. As in DIMACS,
// num_variables is at most 2^31 - 1 and every literal names one of the variables (0 and a
// magnitude beyond num_variables are refused, naming the clause and the literal). The text is
// read as a stream, so a large challenge never exists as a JSON document in memory, and a string
// or number longer than any value of a challenge is refused as it streams.
// Malformed input is an InputError "<source>: <what>", in the wording of a typed decoder:
// "invalid type: sequence, expected struct Challenge", "unknown field `foo`, expected field
// identifier ...", "missing field `clauses`", "clauses[2][0]: invalid value: ...".
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/io/text_source.h"

#include <string_view>

namespace vek::host {

FlatChallenge read_challenge_json(TextSource& text, std::string_view source_name);

} // namespace vek::host
