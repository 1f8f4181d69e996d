// The forms in which vek-host writes a generated challenge.
#pragma once

#include "host/vek-host/io/buffered_output.h"
#include "host/vek-host/io/drawn_literals.h"

namespace vek::host {

// DIMACS CNF: comment lines "c track num_variables=N,clause_ratio=R" and "c seed <64 hex
// digits>" naming where the challenge was drawn, the header "p cnf <variables> <clauses>", then
// one clause per line, its literals separated by spaces and closed by " 0".
void write_dimacs(const DrawnLiterals& challenge, const challenges::satisfiability::Track& track,
                  BufferedOutput& output);

// One JSON object on one line: {"seed": "<64 hex digits>", "num_variables": n, "clauses":
// [[l, l, l], ...]}, the keys in this order.
void write_json(const DrawnLiterals& challenge, BufferedOutput& output);

} // namespace vek::host
