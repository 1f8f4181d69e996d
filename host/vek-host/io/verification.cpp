#include "host/vek-host/io/verification.h"

#include "host/vek-host/io/literal_variable.h"

namespace vek::host {
namespace {

// The variable's value taken in the literal's sense; false for 0 or a variable beyond the
// assignment. Written without a branch on the value, which is as likely true as false.
bool literal_true(std::int32_t literal, std::span<const std::uint8_t> assignment) noexcept {
    // 0 wraps past every index.
    std::uint64_t index = literal_variable(literal) - 1;
    if (index >= assignment.size()) {
        return false;
    }
    return (assignment[index] == 1) != (literal < 0);
}

// Every literal is looked at, rather than stopping at the first true one: stopping would branch
// on each literal's value, which no prediction gets right half the time.
bool clause_true(std::span<const std::int32_t> clause,
                 std::span<const std::uint8_t> assignment) noexcept {
    bool satisfied = false;
    for (std::int32_t literal : clause) {
        satisfied |= literal_true(literal, assignment);
    }
    return satisfied;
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
    // Counted without a branch on each clause's truth either: a search's last assignment leaves
    // clauses unsatisfied here and there, a branch no prediction gets right. The clauses are
    // taken in order, each from the end of the one before.
    std::span<const std::size_t> ends = challenge.clause_ends();
    std::span<const std::int32_t> literals = challenge.literals();
    std::size_t begin = 0;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        bool unsatisfied = !clause_true(literals.subspan(begin, ends[i] - begin), assignment);
        begin = ends[i];
        bool first = unsatisfied && verdict.unsatisfied_clauses == 0;
        verdict.first_unsatisfied = first ? i : verdict.first_unsatisfied;
        verdict.unsatisfied_clauses += unsatisfied ? 1 : 0;
    }
    if (verdict.unsatisfied_clauses != 0) {
        verdict.kind = Verdict::Kind::unsatisfied;
    }
    return verdict;
}

} // namespace vek::host
