#include "challenges/satisfiability/generator.h"

#include "challenges/satisfiability/instance_rng.h"
#include "challenges/satisfiability/seed_expansion.h"
#include "challenges/satisfiability/sign_draw.h"
#include "challenges/satisfiability/uniform_range.h"
#include "core/failure.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vek::challenges::satisfiability {
namespace {

// The range of [1, n + 1) would be empty when n's low 32 bits are 0 or at least 2^31 - 1, and
// would draw from the low 32 bits alone for larger counts; both are refused.
[[noreturn]] void fail_num_variables(std::uint64_t num_variables) {
    core::Text message;
    message.append("num_variables must be between 1 and ");
    message.append_decimal(kMaxNumVariables);
    message.append(", got ");
    message.append_decimal(num_variables);
    auto low_bits = static_cast<std::uint32_t>(num_variables);
    if (low_bits == 0 || low_bits > kMaxNumVariables) {
        message.append(": the range of variable numbers is empty (its lower bound is not below "
                       "its upper bound)");
    } else {
        message.append(": the draws would see only its low 32 bits");
    }
    core::fail(std::move(message), core::SourceLocation::current());
}

// Storage of any other size is a caller's mistake, not a part of a longer draw: the signs come
// after every variable, so a draw of fewer clauses differs from the track's from the first sign.
[[noreturn]] void fail_literal_count(std::uint64_t num_clauses, std::uint64_t num_literals) {
    core::Text message;
    message.append("a draw of ");
    message.append_decimal(num_clauses);
    message.append(" clauses takes storage for ");
    message.append_decimal(num_clauses * kLiteralsPerClause);
    message.append(" literals, got ");
    message.append_decimal(num_literals);
    core::fail(std::move(message), core::SourceLocation::current());
}

// Within the limit that check_track enforces, n + 1 is exact in signed 32-bit arithmetic and the
// range is n.
UniformRange variable_range(std::uint64_t num_variables) {
    return UniformRange(1, static_cast<std::int32_t>(num_variables) + 1);
}

using Variables = std::array<Literal, kLiteralsPerClause>;

// The order of a draw's outputs, whatever holds the literals: the variable matrix, row i in
// clause i, then the sign matrix in the same row-major order, multiplied into the variables in
// place. `clauses` takes each clause's variables in turn (add) and then lends each clause's
// literals in the same order (literals_of).
template <class Clauses>
void draw_in_order(const Seed& seed, const Track& track, Clauses& clauses) {
    InstanceRng rng = InstanceRng::from_bytes(expand_seed(seed));
    UniformRange variables = variable_range(track.num_variables);
    const std::uint64_t num_clauses = clause_count(track);
    for (std::uint64_t i = 0; i < num_clauses; ++i) {
        // A braced list is evaluated from left to right.
        clauses.add(Variables{variables.draw(rng), variables.draw(rng), variables.draw(rng)});
    }
    for (std::uint64_t i = 0; i < num_clauses; ++i) {
        for (Literal& literal : clauses.literals_of(i)) {
            literal *= draw_sign(rng);
        }
    }
}

// Clause i at entries 3i to 3i + 2 of the caller's storage.
class FlatClauses {
public:
    explicit FlatClauses(std::span<Literal> literals) noexcept : literals_(literals) {}

    void add(const Variables& variables) noexcept {
        std::ranges::copy(variables, literals_.begin() + static_cast<std::ptrdiff_t>(end_));
        end_ += kLiteralsPerClause;
    }

    std::span<Literal, kLiteralsPerClause> literals_of(std::uint64_t i) const noexcept {
        return std::span<Literal, kLiteralsPerClause>(literals_.data() + i * kLiteralsPerClause,
                                                      kLiteralsPerClause);
    }

private:
    std::span<Literal> literals_;
    std::uint64_t end_ = 0;
};

// Each clause in a list of exactly three literals, in the challenge's list of clauses.
class ClauseLists {
public:
    explicit ClauseLists(std::uint64_t num_clauses)
        : clauses_(core::List<Clause>::with_capacity(num_clauses)) {}

    void add(const Variables& variables) {
        Clause clause = Clause::with_capacity(kLiteralsPerClause);
        for (Literal variable : variables) {
            clause.push(variable);
        }
        clauses_.push(std::move(clause));
    }

    // i is below the count of clauses added.
    std::span<Literal> literals_of(std::uint64_t i) noexcept { return clauses_.data()[i].span(); }

    core::List<Clause> take() noexcept { return std::move(clauses_); }

private:
    core::List<Clause> clauses_;
};

} // namespace

// In IEEE-754 double arithmetic, each step rounded to nearest. For a valid n the quotient lies
// below 2^54, so the conversion is defined and rounds down; it is the exact integer quotient
// whenever n * clause_ratio is below 2^53.
std::uint64_t clause_count(const Track& track) noexcept {
    const double product =
        static_cast<double>(track.num_variables) * static_cast<double>(track.clause_ratio);
    return static_cast<std::uint64_t>(product / 1000.0);
}

void check_track(const Track& track) {
    if (track.num_variables == 0 || track.num_variables > kMaxNumVariables) {
        fail_num_variables(track.num_variables);
    }
}

void draw_literals_into(const Seed& seed, const Track& track, const std::span<Literal>& literals) {
    check_track(track);
    const std::uint64_t num_clauses = clause_count(track);
    if (literals.size() != num_clauses * kLiteralsPerClause) {
        fail_literal_count(num_clauses, literals.size());
    }
    FlatClauses clauses(literals);
    draw_in_order(seed, track, clauses);
}

Challenge generate_instance(const Seed& seed, const Track& track) {
    // Before the list of clauses is sized: a refused track's clause count need not fit in 64 bits.
    check_track(track);
    ClauseLists clauses(clause_count(track));
    draw_in_order(seed, track, clauses);
    return Challenge{clauses.take(), seed, track.num_variables};
}

} // namespace vek::challenges::satisfiability
