// The host's own check of an assignment against a challenge: every clause is scanned, so that a
// reported or given solution is trusted only once the host has seen it satisfy the formula.
#pragma once

#include "host/vek-host/io/flat_challenge.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vek::host {

struct Verdict {
    enum class Kind {
        satisfies,     // right length, values 0 and 1, every clause satisfied
        wrong_length,  // the assignment does not hold one value per variable
        invalid_value, // a value other than 0 and 1
        unsatisfied,   // at least one clause has no true literal
    };
    Kind kind = Kind::satisfies;
    // wrong_length: the assignment's length; invalid_value: index of the first bad value.
    std::uint64_t position = 0;
    // unsatisfied: how many clauses, and the index of the first.
    std::uint64_t unsatisfied_clauses = 0;
    std::size_t first_unsatisfied = 0;

    bool satisfies() const noexcept { return kind == Kind::satisfies; }
};

// A literal whose variable lies outside 1..num_variables is never true: such a clause is out of
// the challenge's contract, and no assignment makes it hold through that literal.
Verdict check_assignment(const FlatChallenge& challenge, std::span<const std::uint8_t> assignment);

} // namespace vek::host
