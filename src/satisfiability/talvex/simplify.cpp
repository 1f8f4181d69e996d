#include "src/satisfiability/talvex/simplify.h"

#include "src/satisfiability/talvex/literal.h"

#include <algorithm>
#include <span>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Whether the pass fixed a new variable, and so calls for another pass.
enum class PassOutcome { settled, fixed_new, conflict };

// What examining one clause did to the pass: `fixed_unit` when it was left with one literal and
// fixed that literal's variable.
enum class ClauseOutcome { written, dropped, fixed_unit, conflict };

struct ExaminedClause {
    ClauseOutcome outcome;
    std::uint64_t kept_literals; // written to the output; 0 unless the clause is kept
};

// What one literal's examination decided.
enum class LiteralVerdict { keep, drop_literal, drop_clause };

// Clauses up to this length scan their later literals inline; a longer clause examines each
// literal in a call of its own, so that the fuel its quadratic scan costs is debited literal by
// literal.
constexpr std::size_t kLongClause = 16;

// Clauses whose literals are counted per call, and the literals after which a pass's walk over
// the clauses returns: few enough that a call's cost stays small.
constexpr std::uint64_t kCountingChunk = 256;
constexpr std::uint64_t kPassChunkLiterals = 256;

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

// Tests literals[position] against the variable count, then against the forced values and the
// literals behind it. In the Swift calling convention, which passes a span as its pointer and
// length on every target: in the C++ one, 64-bit ARM passes it as two integers, and the clause's
// pointer stays an integer in the metered code of judge_literal_of_long_clause.
[[clang::swiftcall]] LiteralVerdict judge_literal(std::span<const Literal> literals,
                                                  std::size_t position, const ForcedValues& forced,
                                                  std::uint64_t num_variables) {
    Literal literal = literals[position];
    std::uint64_t index = unchecked_variable_index(literal);
    if (index >= num_variables) {
        core::fail_index_out_of_bounds(num_variables, index);
    }
    std::span<const Literal> later = literals.subspan(position + 1);
    if (satisfied_by_forced(forced, literal, index) || contains_complement(later, literal)) {
        return LiteralVerdict::drop_clause;
    }
    if (is_forced(forced, index) || contains(later, literal)) {
        return LiteralVerdict::drop_literal;
    }
    return LiteralVerdict::keep;
}

[[gnu::noinline]] LiteralVerdict
judge_literal_of_long_clause(const std::span<const Literal>& literals, std::size_t position,
                             const ForcedValues& forced, std::uint64_t num_variables) {
    return judge_literal(literals, position, forced, num_variables);
}

// Four lanes of 32-bit literals and variable indices: the three literals of a clause, the first
// repeated in the fourth lane, are tested side by side, one instruction for all lanes.
using LiteralLanes = Literal __attribute__((ext_vector_type(4)));
using IndexLanes = std::uint32_t __attribute__((ext_vector_type(4)));

// Whether the clause is the common one of three literals over three distinct unforced variables,
// all below the variable count: judging each literal would keep every one of them (none is
// satisfied, falsified, repeated or complemented). One test of all three, lane by lane and
// without branches, costs a fraction of the judgements; any other clause is judged literal by
// literal, which also reports a literal outside the variables in its order.
bool keeps_all_three(std::span<const Literal> literals, const ForcedValues& forced,
                     std::uint64_t num_variables) {
    // unchecked_variable_index in 32 bits: the literal 0 names 2^32 - 1, which the bound, at most
    // 2^32 - 1, leaves out as the variable count does its 2^64 - 1; every other index is below
    // 2^31 and compares as in 64 bits.
    const LiteralLanes literal{literals[0], literals[1], literals[2], literals[0]};
    const IndexLanes index =
        __builtin_convertvector(__builtin_elementwise_abs(literal), IndexLanes) - 1;
    const auto bound =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(num_variables, UINT32_MAX));
    if (__builtin_reduce_or(index >= bound) != 0) {
        return false;
    }
    const std::uint8_t* forced_true = forced.forced_true.data();
    const std::uint8_t* forced_false = forced.forced_false.data();
    const unsigned any_forced = forced_true[index[0]] | forced_false[index[0]] |
                                forced_true[index[1]] | forced_false[index[1]] |
                                forced_true[index[2]] | forced_false[index[2]];
    // Each variable against the next one round: the three pairs (the fourth lane repeats one).
    const IndexLanes next = index.yzxy;
    return (any_forced == 0) & (__builtin_reduce_and(index != next) != 0);
}

// Examines the literals of a clause in order and writes what survives of it to `output`, or
// records its unit, or reports that it was left with no literal. The forced values are read live,
// so a unit found here affects every later clause. `output` may be the clause's own storage or
// lie before it: the literal written never lies behind the literal examined.
[[gnu::always_inline]] inline ExaminedClause examine_clause(std::span<const Literal> literals,
                                                            Literal* output, ForcedValues& forced,
                                                            std::uint64_t num_variables) {
    if (literals.size() == 3 && keeps_all_three(literals, forced, num_variables)) {
        // All three are read before any is written: `output` may overlap them.
        const Literal first = literals[0];
        const Literal second = literals[1];
        const Literal third = literals[2];
        output[0] = first;
        output[1] = second;
        output[2] = third;
        return {ClauseOutcome::written, 3};
    }
    const bool is_long = literals.size() > kLongClause;
    std::uint64_t kept = 0;
    for (std::size_t position = 0; position < literals.size(); ++position) {
        LiteralVerdict verdict =
            is_long ? judge_literal_of_long_clause(literals, position, forced, num_variables)
                    : judge_literal(literals, position, forced, num_variables);
        switch (verdict) {
        case LiteralVerdict::drop_clause:
            return {ClauseOutcome::dropped, 0};
        case LiteralVerdict::drop_literal:
            break;
        case LiteralVerdict::keep:
            output[kept++] = literals[position];
            break;
        }
    }
    if (kept == 0) {
        return {ClauseOutcome::conflict, 0};
    }
    if (kept == 1) {
        force(forced, output[0]);
        return {ClauseOutcome::fixed_unit, 0};
    }
    return {ClauseOutcome::written, kept};
}

// The first pass reads the challenge's clauses.
class ChallengeClauses {
public:
    explicit ChallengeClauses(const core::List<Clause>& clauses) : clauses_(clauses) {}
    std::uint64_t size() const noexcept { return clauses_.size(); }
    std::span<const Literal> next(std::uint64_t index) const noexcept {
        return clauses_.data()[index].span();
    }

private:
    const core::List<Clause>& clauses_;
};

// Later passes read the flat copy that they rewrite. A clause's end is read before the pass may
// overwrite that offset with an output clause's end, and becomes the next clause's start.
template <class Index>
class FlatClauses {
public:
    explicit FlatClauses(const FlatFormula<Index>& formula)
        : formula_(formula), size_(formula.num_clauses()) {}
    std::uint64_t size() const noexcept { return size_; }
    std::span<const Literal> next(std::uint64_t index) noexcept {
        Index end = formula_.starts.data()[index + 1];
        std::span<const Literal> clause{formula_.literals.data() + begin_,
                                        static_cast<std::size_t>(end - begin_)};
        begin_ = end;
        return clause;
    }

private:
    const FlatFormula<Index>& formula_;
    std::uint64_t size_;
    Index begin_ = 0;
};

// Where a pass stands: the clauses and literals it has written, whether it has fixed a new
// variable, whether a clause was left with no literal.
template <class Index>
struct PassProgress {
    std::uint64_t written_clauses = 0;
    Index written_literals = 0;
    bool fixed_new = false;
    bool conflict = false;
};

// Examines the clauses of `input` from `clause` on, until kPassChunkLiterals literals are read, the
// input ends or a clause is left with no literal, and returns the clause to go on from. Kept out
// of line: the metering debits fuel when a function returns, so every chunk debits it.
template <class Index, class Input>
[[gnu::noinline]] std::uint64_t
examine_clauses(Input& input, std::uint64_t clause, FlatFormula<Index>& output,
                ForcedValues& forced, std::uint64_t num_variables, PassProgress<Index>& progress) {
    Literal* literals = output.literals.data();
    Index* starts = output.starts.data();
    const std::uint64_t num_clauses = input.size();
    for (std::uint64_t read = 0; clause < num_clauses && read < kPassChunkLiterals; ++clause) {
        std::span<const Literal> clause_literals = input.next(clause);
        read += clause_literals.size();
        ExaminedClause examined = examine_clause(
            clause_literals, literals + progress.written_literals, forced, num_variables);
        switch (examined.outcome) {
        case ClauseOutcome::conflict:
            progress.conflict = true;
            return clause;
        case ClauseOutcome::fixed_unit:
            progress.fixed_new = true;
            break;
        case ClauseOutcome::written:
        case ClauseOutcome::dropped:
            break;
        }
        if (examined.kept_literals != 0) {
            progress.written_literals += static_cast<Index>(examined.kept_literals);
            starts[++progress.written_clauses] = progress.written_literals;
        }
    }
    return clause;
}

// One pass over `input`, in order, writing the clauses it keeps to the front of `output`.
template <class Index, class Input>
PassOutcome run_pass(Input& input, FlatFormula<Index>& output, ForcedValues& forced,
                     std::uint64_t num_variables) {
    PassProgress<Index> progress;
    for (std::uint64_t clause = 0; clause < input.size() && !progress.conflict;) {
        clause = examine_clauses(input, clause, output, forced, num_variables, progress);
    }
    if (progress.conflict) {
        return PassOutcome::conflict;
    }
    output.starts.truncate(progress.written_clauses + 1);
    output.literals.truncate(progress.written_literals);
    return progress.fixed_new ? PassOutcome::fixed_new : PassOutcome::settled;
}

// Clauses [0, count) added to `sizes`.
[[gnu::noinline]] void measure_clauses_of(const Clause* clauses, std::uint64_t count,
                                          ClauseSizes& sizes) {
    std::uint64_t literals = sizes.literals;
    std::uint64_t longest = sizes.longest_clause;
    for (std::uint64_t index = 0; index < count; ++index) {
        literals += clauses[index].size();
        longest = std::max<std::uint64_t>(longest, clauses[index].size());
    }
    sizes.literals = literals;
    sizes.longest_clause = longest;
}

} // namespace

[[clang::swiftcall]] ClauseSizes measure_clauses(const core::List<Clause>& clauses) {
    ClauseSizes sizes;
    for (std::uint64_t first = 0; first < clauses.size(); first += kCountingChunk) {
        measure_clauses_of(clauses.data() + first, std::min(kCountingChunk, clauses.size() - first),
                           sizes);
    }
    return sizes;
}

template <class Index>
Simplification<Index> simplify(const core::List<Clause>& clauses, std::uint64_t num_variables,
                               std::uint64_t num_literals) {
    Simplification<Index> result;
    result.forced.forced_true = core::List<std::uint8_t>::zeroed(num_variables);
    result.forced.forced_false = core::List<std::uint8_t>::zeroed(num_variables);
    result.formula.literals = SearchArray<Literal>::zeroed(num_literals);
    result.formula.starts = SearchArray<Index>::zeroed(clauses.size() + 1);
    ChallengeClauses first_input(clauses);
    PassOutcome outcome = run_pass(first_input, result.formula, result.forced, num_variables);
    while (outcome == PassOutcome::fixed_new) {
        FlatClauses<Index> input(result.formula);
        outcome = run_pass(input, result.formula, result.forced, num_variables);
    }
    result.unsatisfiable = outcome == PassOutcome::conflict;
    return result;
}

template Simplification<std::uint32_t> simplify<std::uint32_t>(const core::List<Clause>&,
                                                               std::uint64_t, std::uint64_t);
template Simplification<std::uint64_t> simplify<std::uint64_t>(const core::List<Clause>&,
                                                               std::uint64_t, std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
