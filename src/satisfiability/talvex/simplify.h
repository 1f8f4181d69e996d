// Simplification by unit propagation and clause cleanup, on the solver's own copy of the
// challenge's clauses. Passes fix every variable of a one-literal clause, drop clauses that a
// fixed value satisfies and tautologies, drop literals that a fixed value falsifies and repeated
// literals, until a pass changes nothing or a clause is left with no literal.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "core/list.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Clause;

// The values that simplification fixed: byte v of `forced_true` (`forced_false`) is 1 once
// variable v + 1 is fixed true (false); never both.
struct ForcedValues {
    core::List<std::uint8_t> forced_true;
    core::List<std::uint8_t> forced_false;
};

struct Simplification {
    // A clause was left with no literal; nothing else below is meaningful then.
    bool unsatisfiable = false;
    // The output of the last pass. Every clause has at least two literals, none repeated, no
    // complementary pair, every literal names an unforced variable below n; clauses and surviving
    // literals keep their input order (a repeated literal stands where it occurred last).
    core::List<Clause> formula;
    // The input of the last pass, whose content equals `formula`. It is held, not released, until
    // the solver returns: the memory the host measures includes it.
    core::List<Clause> last_pass_input;
    ForcedValues forced;
};

// Simplifies `clauses` over `num_variables` variables without modifying them. Every literal a
// pass examines is tested against `num_variables` first; one outside 1..n is an unrecoverable
// index error ("the len is n but the index is |l| - 1", read unsigned).
Simplification simplify(const core::List<Clause>& clauses, std::uint64_t num_variables);

} // namespace vek::algorithms::satisfiability::talvex
