// Reads a formula in DIMACS CNF: comment lines starting with 'c', one header "p cnf N M", then
// M clauses of any length, each a run of nonzero literals ended by 0, free to span lines or to
// share one. A line starting with '%' ends the formula (as some benchmark archives write it).
// The header is checked against the clauses: exactly M of them, every literal naming a variable
// in 1..N. A UTF-8 byte-order mark before the first line is skipped. Any departure is an
// InputError "<source>:<line>: <what>", the text it found shown escaped.
//
// The text is scanned byte by byte, never a line at a time: a comment line is skipped as it
// streams, and a token is kept only up to the length a header or literal can have, so that what
// the reader holds is the challenge and a few hundred bytes, whatever the text.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/io/text_source.h"

#include <string_view>

namespace vek::host {

// The challenge's seed stays all zero: DIMACS has no place for it.
FlatChallenge read_dimacs(TextSource& text, std::string_view source_name);

} // namespace vek::host
