// Reads a formula in DIMACS CNF: comment lines starting with 'c', one header "p cnf N M", then
// M clauses of any length, each a run of nonzero literals ended by 0, free to span lines or to
// share one. A line starting with '%' ends the formula (as some benchmark archives write it).
// The header is checked against the clauses: exactly M of them, every literal naming a variable
// in 1..N. Any departure is an InputError "<source>:<line>: <what>".
#pragma once

#include "host/vek-host/flat_challenge.h"

#include <istream>
#include <string_view>

namespace vek::host {

// The challenge's seed stays all zero: DIMACS has no place for it.
FlatChallenge read_dimacs(std::istream& input, std::string_view source_name);

} // namespace vek::host
