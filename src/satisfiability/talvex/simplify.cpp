#include "src/satisfiability/talvex/simplify.h"

#include "src/satisfiability/talvex/literal.h"

#include <span>
#include <utility>

namespace vek::algorithms::satisfiability::talvex {
namespace {

enum class PassOutcome { unchanged, changed, conflict };

// What examining one clause did to the pass.
enum class ClauseOutcome { kept, changed, conflict };

// Each clause copied with room for exactly its own length, in order.
core::List<Clause> copy_clauses(const core::List<Clause>& clauses) {
    auto copy = core::List<Clause>::with_capacity(clauses.size());
    for (const Clause& clause : clauses) {
        auto literals = Clause::with_capacity(clause.size());
        for (Literal literal : clause) {
            literals.push(literal);
        }
        copy.push(std::move(literals));
    }
    return copy;
}

bool contains(std::span<const Literal> literals, Literal wanted) {
    for (Literal literal : literals) {
        if (literal == wanted) {
            return true;
        }
    }
    return false;
}

// The complement is compared in 64 bits: no 32-bit literal is the complement of -2^31.
bool contains_complement(std::span<const Literal> literals, Literal literal) {
    std::int64_t complement = -static_cast<std::int64_t>(literal);
    for (Literal other : literals) {
        if (other == complement) {
            return true;
        }
    }
    return false;
}

// `index` has been tested against the variable count, which is the length of both lists.
bool satisfied_by_forced(const ForcedValues& forced, Literal literal, std::uint64_t index) {
    return (literal > 0 ? forced.forced_true : forced.forced_false).data()[index] != 0;
}

bool is_forced(const ForcedValues& forced, std::uint64_t index) {
    return forced.forced_true.data()[index] != 0 || forced.forced_false.data()[index] != 0;
}

void force(ForcedValues& forced, Literal unit) {
    std::uint64_t index = unchecked_variable_index(unit);
    (unit > 0 ? forced.forced_true : forced.forced_false).data()[index] = 1;
}

// Examines the literals of `clause` in order and appends what survives of it to `output`, or
// records its unit, or reports that it was left with no literal. The forced values are read live,
// so a unit found here affects every later clause.
ClauseOutcome examine_clause(const Clause& clause, ForcedValues& forced,
                             std::uint64_t num_variables, core::List<Clause>& output) {
    auto scratch = Clause::with_capacity(clause.size());
    std::span<const Literal> literals = clause.span();
    bool dropped_literal = false;
    for (std::size_t position = 0; position < literals.size(); ++position) {
        Literal literal = literals[position];
        std::uint64_t index = unchecked_variable_index(literal);
        if (index >= num_variables) {
            core::fail_index_out_of_bounds(num_variables, index);
        }
        std::span<const Literal> later = literals.subspan(position + 1);
        if (satisfied_by_forced(forced, literal, index) || contains_complement(later, literal)) {
            return ClauseOutcome::changed;
        }
        if (is_forced(forced, index) || contains(later, literal)) {
            dropped_literal = true;
            continue;
        }
        scratch.push(literal);
    }
    if (scratch.empty()) {
        return ClauseOutcome::conflict;
    }
    if (scratch.size() == 1) {
        force(forced, scratch.data()[0]);
        return ClauseOutcome::changed;
    }
    output.push(std::move(scratch));
    return dropped_literal ? ClauseOutcome::changed : ClauseOutcome::kept;
}

PassOutcome run_pass(const core::List<Clause>& input, ForcedValues& forced,
                     std::uint64_t num_variables, core::List<Clause>& output) {
    bool changed = false;
    for (const Clause& clause : input) {
        switch (examine_clause(clause, forced, num_variables, output)) {
        case ClauseOutcome::kept:
            break;
        case ClauseOutcome::changed:
            changed = true;
            break;
        case ClauseOutcome::conflict:
            return PassOutcome::conflict;
        }
    }
    return changed ? PassOutcome::changed : PassOutcome::unchanged;
}

} // namespace

Simplification simplify(const core::List<Clause>& clauses, std::uint64_t num_variables) {
    Simplification result;
    result.forced.forced_true = core::List<std::uint8_t>::zeroed(num_variables);
    result.forced.forced_false = core::List<std::uint8_t>::zeroed(num_variables);
    core::List<Clause> input = copy_clauses(clauses);
    auto output = core::List<Clause>::with_capacity(input.size());
    for (;;) {
        switch (run_pass(input, result.forced, num_variables, output)) {
        case PassOutcome::conflict:
            result.unsatisfiable = true;
            return result;
        case PassOutcome::unchanged:
            result.formula = std::move(output);
            result.last_pass_input = std::move(input);
            return result;
        case PassOutcome::changed:
            // The old input is released before the next output is reserved.
            input = std::move(output);
            output = core::List<Clause>::with_capacity(input.size());
            break;
        }
    }
}

} // namespace vek::algorithms::satisfiability::talvex
