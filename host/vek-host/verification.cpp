/*
 * Judges an assignment of one byte per variable against a challenge's clauses. The length is
 * checked first, then the byte values, and only then the clauses, so a malformed assignment is
 * reported as such and its clauses are not evaluated. Unlike those early checks, the clause pass
 * runs to the end to count every failure.
 */
#include "host/vek-host/verification.h"

#include <cstdlib>

namespace vek::host {
namespace {

bool literal_true(std::int32_t literal, std::span<const std::uint8_t> assignment) noexcept {
    // Widened before taking the absolute value, because the smallest 32-bit integer has no
    // positive counterpart in 32 bits.
    std::int64_t variable = std::llabs(static_cast<std::int64_t>(literal));
    // Variables count from 1, so 0 names none; such a literal is false whatever its sign.
    if (variable == 0 || static_cast<std::uint64_t>(variable) > assignment.size()) {
        return false;
    }
    // Literal -3 reads index 2 and is true when that byte is not 1.
    bool value = assignment[static_cast<std::size_t>(variable - 1)] == 1;
    return literal > 0 ? value : !value;
}

bool clause_true(std::span<const std::int32_t> clause,
                 std::span<const std::uint8_t> assignment) noexcept {
    for (std::int32_t literal : clause) {
        if (literal_true(literal, assignment)) {
            return true;
        }
    }
    // An empty clause ends here too and can never be satisfied.
    return false;
}

} // namespace

Verdict check_assignment(const FlatChallenge& challenge, std::span<const std::uint8_t> assignment) {
    Verdict verdict;
    if (assignment.size() != challenge.num_variables) {
        verdict.kind = Verdict::Kind::wrong_length;
        verdict.position = assignment.size();
        return verdict;
    }
    for (std::size_t i = 0; i < assignment.size(); ++i) {
        if (assignment[i] > 1) {
            verdict.kind = Verdict::Kind::invalid_value;
            verdict.position = i;
            return verdict;
        }
    }
    for (std::size_t i = 0; i < challenge.num_clauses(); ++i) {
        if (!clause_true(challenge.clause(i), assignment)) {
            // A count of zero means this is the first failure, so its index is kept while later
            // ones only add to the count.
            if (verdict.unsatisfied_clauses == 0) {
                verdict.first_unsatisfied = i;
            }
            ++verdict.unsatisfied_clauses;
        }
    }
    if (verdict.unsatisfied_clauses != 0) {
        verdict.kind = Verdict::Kind::unsatisfied;
    }
    return verdict;
}

} // namespace vek::host
