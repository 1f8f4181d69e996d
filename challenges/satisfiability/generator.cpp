#include "challenges/satisfiability/generator.h"

#include "challenges/satisfiability/instance_rng.h"
#include "challenges/satisfiability/seed_expansion.h"
#include "challenges/satisfiability/sign_draw.h"
#include "challenges/satisfiability/uniform_range.h"
#include "core/failure.h"
#include "core/text.h"

#include <utility>

namespace vek::challenges::satisfiability {
namespace {

constexpr std::uint64_t kLiteralsPerClause = 3;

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

UniformRange variable_range(std::uint64_t num_variables) {
    if (num_variables == 0 || num_variables > kMaxNumVariables) {
        fail_num_variables(num_variables);
    }
    // Within the limit n + 1 is exact in signed 32-bit arithmetic and the range is n.
    return UniformRange(1, static_cast<std::int32_t>(num_variables) + 1);
}

// floor(n * clause_ratio / 1000) in IEEE-754 double arithmetic, each step rounded to nearest.
// For a valid n the quotient lies below 2^54, so the conversion is defined and rounds down; it
// is the exact integer quotient whenever n * clause_ratio is below 2^53.
std::uint64_t clause_count(const Track& track) noexcept {
    const double product =
        static_cast<double>(track.num_variables) * static_cast<double>(track.clause_ratio);
    return static_cast<std::uint64_t>(product / 1000.0);
}

// The variable matrix, row i in clause i: every variable is drawn before any sign, so each
// clause holds its three variable numbers until draw_signs turns them into literals.
core::List<Clause> draw_variables(InstanceRng& rng, UniformRange& variables,
                                  std::uint64_t num_clauses) {
    core::List<Clause> clauses = core::List<Clause>::with_capacity(num_clauses);
    for (std::uint64_t i = 0; i < num_clauses; ++i) {
        Clause clause = Clause::with_capacity(kLiteralsPerClause);
        for (std::uint64_t j = 0; j < kLiteralsPerClause; ++j) {
            clause.push(variables.draw(rng));
        }
        clauses.push(std::move(clause));
    }
    return clauses;
}

// The sign matrix in the same row-major order, multiplied into the variables in place.
void draw_signs(InstanceRng& rng, core::List<Clause>& clauses) {
    for (Clause& clause : clauses) {
        for (Literal& literal : clause) {
            literal *= draw_sign(rng);
        }
    }
}

} // namespace

Challenge generate_instance(const Seed& seed, const Track& track) {
    InstanceRng rng = InstanceRng::from_bytes(expand_seed(seed));
    UniformRange variables = variable_range(track.num_variables);
    core::List<Clause> clauses = draw_variables(rng, variables, clause_count(track));
    draw_signs(rng, clauses);
    return Challenge{std::move(clauses), seed, track.num_variables};
}

} // namespace vek::challenges::satisfiability
