// Simplification by unit propagation and clause cleanup, on the solver's own flat copy of the
// challenge's clauses. Passes fix every variable of a one-literal clause, drop clauses that a
// fixed value satisfies and tautologies, drop literals that a fixed value falsifies and repeated
// literals, until a pass fixes no new variable or a clause is left with no literal. A pass that
// only drops clauses or literals leaves nothing for another pass to find: what it wrote is
// already clean under the values fixed so far, so only a newly fixed value calls for a pass.
//
// The first pass reads the challenge and writes the flat copy; every later pass rewrites that
// copy in place, front to back: a pass never writes more literals or clauses than it has read,
// and the literals it still has to scan lie behind the one it examines, so what it writes never
// overtakes what it reads. One copy of the formula is held at any time.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "core/list.h"
#include "src/satisfiability/talvex/flat_formula.h"

#include <cstdint>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Clause;

// The values that simplification fixed: byte v of `forced_true` (`forced_false`) is 1 once
// variable v + 1 is fixed true (false); never both.
struct ForcedValues {
    core::List<std::uint8_t> forced_true;
    core::List<std::uint8_t> forced_false;
};

template <class Index>
struct Simplification {
    // A clause was left with no literal; nothing else below is meaningful then.
    bool unsatisfiable = false;
    // The output of the last pass. Every clause has at least two literals, none repeated, no
    // complementary pair, every literal names an unforced variable below n; clauses and surviving
    // literals keep their input order (a repeated literal stands where it occurred last).
    FlatFormula<Index> formula;
    ForcedValues forced;
};

// The number of literals of all `clauses`, which sizes the flat copy, and the longest clause's:
// together they decide the layout of the search's state (choose_layout). Returned in the Swift
// calling convention, which returns a structure of two words as its two values on every target;
// the C++ one gives it each target's own form in the metered code.
[[clang::swiftcall]] ClauseSizes measure_clauses(const core::List<Clause>& clauses);

// Simplifies `clauses`, which hold `num_literals` literals, over `num_variables` variables
// without modifying them. Every literal a pass examines is tested against `num_variables` first;
// one outside 1..n is an unrecoverable index error ("the len is n but the index is |l| - 1",
// read unsigned).
template <class Index>
Simplification<Index> simplify(const core::List<Clause>& clauses, std::uint64_t num_variables,
                               std::uint64_t num_literals);

extern template Simplification<std::uint32_t> simplify<std::uint32_t>(const core::List<Clause>&,
                                                                      std::uint64_t, std::uint64_t);
extern template Simplification<std::uint64_t> simplify<std::uint64_t>(const core::List<Clause>&,
                                                                      std::uint64_t, std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
