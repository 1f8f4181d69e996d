#include "src/satisfiability/talvex/clause_indexes.h"

#include "src/satisfiability/talvex/literal.h"
#include "src/satisfiability/talvex/stage_look_ahead.h"

#include <algorithm>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Entries handled per call where a stage walks an array that is not made of clauses, and the
// literals after which a walk over clauses returns: few enough that a call's cost stays small.
constexpr std::uint64_t kChunk = 256;
constexpr std::uint64_t kChunkLiterals = 256;

// How far ahead a walk over the literals themselves asks: as far as kLookAhead clauses of three.
constexpr std::uint64_t kLookAheadLiterals = 3 * kLookAhead;

// The per-chunk functions below are kept out of line: the metering debits fuel when a function
// returns, so every chunk debits it.
//
// Building the runs takes three steps over the same entries: each variable's negative_begin and
// positive_begin first count its negative and positive occurrences; they then become the starts
// of its two runs; filling advances each as a cursor to the end of its run, and a last pass moves
// the starts back into place (the end of one run is the start of the next).

// Literals [0, count) of the formula's one array, clause boundaries regardless; asking ahead,
// the caller has made sure that the literal kLookAheadLiterals beyond each one exists.
template <bool kAskAhead, class Index>
[[gnu::noinline]] void count_occurrences(const Literal* literals, std::uint64_t count,
                                         VariableIndex<Index>* variables) {
    for (std::uint64_t at = 0; at < count; ++at) {
        if constexpr (kAskAhead) {
            __builtin_prefetch(variables + variable_index(literals[at + kLookAheadLiterals]));
        }
        Literal literal = literals[at];
        VariableIndex<Index>& entry = variables[variable_index(literal)];
        ++(literal > 0 ? entry.positive_begin : entry.negative_begin);
    }
}

// Entries [first, first + count); `sum` carries the running total from chunk to chunk.
template <class Index>
[[gnu::noinline]] Index place_runs(VariableIndex<Index>* variables, std::uint64_t first,
                                   std::uint64_t count, Index sum) {
    for (std::uint64_t variable = first; variable < first + count; ++variable) {
        VariableIndex<Index>& entry = variables[variable];
        Index negative = entry.negative_begin;
        Index positive = entry.positive_begin;
        entry.negative_begin = sum;
        sum += negative;
        entry.positive_begin = sum;
        sum += positive;
    }
    return sum;
}

// Appends `clause` to the run of each of its literals and counts its true literals, then puts
// each literal's variable index in its place. Returns whether the clause has no true literal.
template <class Index>
bool fill_occurrences(std::span<Literal> clause, Index clause_index, const std::uint8_t* values,
                      VariableIndex<Index>* variables, Index* occurrences,
                      ClauseTruth<Index>& truth) {
    for (Literal& literal : clause) {
        std::uint32_t variable = variable_index(literal);
        VariableIndex<Index>& entry = variables[variable];
        occurrences[(literal > 0 ? entry.positive_begin : entry.negative_begin)++] = clause_index;
        if (is_true_under(literal, values[variable])) {
            truth.word += ClauseTruth<Index>::literal_word(variable);
        }
        literal = static_cast<Literal>(variable);
    }
    return truth.true_count() == 0;
}

// What filling found out on the way: the clauses with no true literal, the longest clause.
struct FillTally {
    std::uint64_t unsatisfied = 0;
    std::uint64_t longest_clause = 0;
};

// Fills the clauses from `clause` on, until kChunkLiterals literals are done or the formula
// ends, and returns the clause to go on from.
template <class Index>
[[gnu::noinline]] std::uint64_t fill_clauses(FlatFormula<Index>& formula, std::uint64_t clause,
                                             const std::uint8_t* values,
                                             ClauseIndexes<Index>& indexes, FillTally& tally) {
    VariableIndex<Index>* variables = indexes.variables.data();
    Index* occurrences = indexes.occurrences.data();
    ClauseTruth<Index>* truth = indexes.clause_truth.data();
    const std::uint64_t num_clauses = formula.num_clauses();
    std::uint64_t filled = 0;
    for (; clause < num_clauses && filled < kChunkLiterals; ++clause) {
        std::span<Literal> literals = formula.clause(clause);
        filled += literals.size();
        tally.longest_clause = std::max<std::uint64_t>(tally.longest_clause, literals.size());
        tally.unsatisfied += fill_occurrences(literals, static_cast<Index>(clause), values,
                                              variables, occurrences, truth[clause]);
    }
    return clause;
}

// Once the occurrence array outgrows the caches, an occurrence written straight into its run
// waits for memory at nearly every literal. Filling then goes by buckets: bucket b holds runs
// [b * kBucketRuns, (b + 1) * kBucketRuns), counting the negative run of variable v as run 2v
// and its positive run as 2v + 1, so that a bucket's runs lie side by side in the array and
// cover one stretch of it. A first walk over the clauses appends each occurrence, with the
// number of its run within the bucket, to the end of its bucket's stretch: a few hundred
// streams of writes. A second walk takes each bucket's stretch, small enough to stay in the
// cache, and moves its entries to their runs. Both walks go in clause order, so every run ends
// up in ascending order, exactly as when filled directly.
constexpr unsigned kBucketRunBits = 14;
constexpr std::uint64_t kBucketRuns = std::uint64_t{1} << kBucketRunBits;

template <class Index>
struct Buckets {
    // num_buckets + 1 entries: bucket b's stretch is [starts[b], starts[b + 1]).
    core::List<Index> starts;
    // Where the first walk appends the bucket's next entry.
    core::List<Index> ends;
    // Entry e of the occurrence array: the number of its run within its bucket.
    core::List<std::uint16_t> runs;
    // The longest stretch, room enough to hold any bucket's entries aside.
    std::uint64_t longest = 0;
};

// Buckets [first, first + count): their stretches start where their first runs do.
template <class Index>
[[gnu::noinline]] void start_buckets(const VariableIndex<Index>* variables, std::uint64_t first,
                                     std::uint64_t count, Buckets<Index>& buckets) {
    constexpr std::uint64_t kVariablesPerBucket = kBucketRuns / 2;
    for (std::uint64_t bucket = first; bucket < first + count; ++bucket) {
        Index start = variables[bucket * kVariablesPerBucket].negative_begin;
        buckets.starts.data()[bucket] = start;
        buckets.ends.data()[bucket] = start;
        if (bucket > 0) {
            buckets.longest =
                std::max<std::uint64_t>(buckets.longest, start - buckets.starts.data()[bucket - 1]);
        }
    }
}

// As fill_occurrences, but each occurrence goes to the end of its bucket's stretch.
template <class Index>
bool distribute_occurrences(std::span<Literal> clause, Index clause_index,
                            const std::uint8_t* values, Index* occurrences, Buckets<Index>& buckets,
                            ClauseTruth<Index>& truth) {
    Index* ends = buckets.ends.data();
    std::uint16_t* runs = buckets.runs.data();
    for (Literal& literal : clause) {
        std::uint32_t variable = variable_index(literal);
        std::uint64_t run = 2 * std::uint64_t{variable} + (literal > 0 ? 1 : 0);
        Index at = ends[run >> kBucketRunBits]++;
        occurrences[at] = clause_index;
        runs[at] = static_cast<std::uint16_t>(run & (kBucketRuns - 1));
        if (is_true_under(literal, values[variable])) {
            truth.word += ClauseTruth<Index>::literal_word(variable);
        }
        literal = static_cast<Literal>(variable);
    }
    return truth.true_count() == 0;
}

// The first walk over the clauses from `clause` on, in chunks as fill_clauses.
template <class Index>
[[gnu::noinline]] std::uint64_t
distribute_clauses(FlatFormula<Index>& formula, std::uint64_t clause, const std::uint8_t* values,
                   ClauseIndexes<Index>& indexes, Buckets<Index>& buckets, FillTally& tally) {
    Index* occurrences = indexes.occurrences.data();
    ClauseTruth<Index>* truth = indexes.clause_truth.data();
    const std::uint64_t num_clauses = formula.num_clauses();
    std::uint64_t filled = 0;
    for (; clause < num_clauses && filled < kChunkLiterals; ++clause) {
        std::span<Literal> literals = formula.clause(clause);
        filled += literals.size();
        tally.longest_clause = std::max<std::uint64_t>(tally.longest_clause, literals.size());
        tally.unsatisfied += distribute_occurrences(literals, static_cast<Index>(clause), values,
                                                    occurrences, buckets, truth[clause]);
    }
    return clause;
}

// Entries [first, first + count) of one bucket, set aside in `clauses` with their runs in
// `runs`, to their runs; `variables` is the bucket's first variable.
template <class Index>
[[gnu::noinline]] void place_bucket_entries(const Index* clauses, const std::uint16_t* runs,
                                            std::uint64_t count, VariableIndex<Index>* variables,
                                            Index* occurrences) {
    for (std::uint64_t at = 0; at < count; ++at) {
        std::uint16_t run = runs[at];
        VariableIndex<Index>& entry = variables[run >> 1];
        occurrences[((run & 1) != 0 ? entry.positive_begin : entry.negative_begin)++] = clauses[at];
    }
}

// Moves the entries of bucket `bucket` to their runs, by way of `aside`. Kept out of line, as
// the chunks are, so that a run of empty buckets debits fuel too.
template <class Index>
[[gnu::noinline]] void place_bucket(std::uint64_t bucket, const Buckets<Index>& buckets,
                                    Index* aside, ClauseIndexes<Index>& indexes) {
    Index* occurrences = indexes.occurrences.data();
    const Index start = buckets.starts.data()[bucket];
    const std::uint64_t size = buckets.starts.data()[bucket + 1] - start;
    std::copy(occurrences + start, occurrences + start + size, aside);
    VariableIndex<Index>* first_variable = indexes.variables.data() + bucket * (kBucketRuns / 2);
    for (std::uint64_t first = 0; first < size; first += kChunk) {
        place_bucket_entries(aside + first, buckets.runs.data() + start + first,
                             std::min(kChunk, size - first), first_variable, occurrences);
    }
}

template <class Index>
void fill_by_buckets(FlatFormula<Index>& formula, const std::uint8_t* values,
                     std::uint64_t num_variables, ClauseIndexes<Index>& indexes, FillTally& tally) {
    const std::uint64_t num_buckets = (2 * num_variables + kBucketRuns - 1) >> kBucketRunBits;
    VariableIndex<Index>* variables = indexes.variables.data();
    Buckets<Index> buckets;
    buckets.starts = core::List<Index>::zeroed(num_buckets + 1);
    buckets.ends = core::List<Index>::zeroed(num_buckets);
    for (std::uint64_t first = 0; first < num_buckets; first += kChunk) {
        start_buckets(variables, first, std::min(kChunk, num_buckets - first), buckets);
    }
    const Index total = variables[num_variables].negative_begin;
    buckets.starts.data()[num_buckets] = total;
    buckets.longest =
        std::max<std::uint64_t>(buckets.longest, total - buckets.starts.data()[num_buckets - 1]);
    buckets.runs = core::List<std::uint16_t>::zeroed(formula.literals.size());
    for (std::uint64_t clause = 0; clause < formula.num_clauses();) {
        clause = distribute_clauses(formula, clause, values, indexes, buckets, tally);
    }
    auto aside = core::List<Index>::zeroed(buckets.longest);
    for (std::uint64_t bucket = 0; bucket < num_buckets; ++bucket) {
        place_bucket(bucket, buckets, aside.data(), indexes);
    }
}

// After filling, negative_begin holds the start of the positive run and positive_begin the start
// of the next variable's negative run. Entries [first, first + count) are put back, from the top
// down, so that the entry below is still as filling left it.
template <class Index>
[[gnu::noinline]] void restore_starts(VariableIndex<Index>* variables, std::uint64_t first,
                                      std::uint64_t count) {
    for (std::uint64_t variable = first + count; variable-- > first;) {
        VariableIndex<Index>& entry = variables[variable];
        entry.positive_begin = entry.negative_begin;
        entry.negative_begin = variable == 0 ? 0 : variables[variable - 1].positive_begin;
    }
}

// One look at each clause of [first, first + count) serves both: a clause with no true literal
// joins unsat_list, in ascending order, and a clause with one makes that literal's variable
// break it.
template <class Index>
[[gnu::noinline]] void list_unsatisfied_and_count_breaks(std::uint64_t first, std::uint64_t count,
                                                         ClauseIndexes<Index>& indexes) {
    const ClauseTruth<Index>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    for (std::uint64_t clause = first; clause < first + count; ++clause) {
        switch (truth[clause].true_count()) {
        case 0:
            indexes.mark_unsat(static_cast<Index>(clause));
            break;
        case 1:
            ++variables[truth[clause].payload()].break_count;
            break;
        default:
            break;
        }
    }
}

template <class Index>
void place_occurrences(const FlatFormula<Index>& formula, std::uint64_t num_variables,
                       ClauseIndexes<Index>& indexes) {
    indexes.variables = core::List<VariableIndex<Index>>::zeroed(num_variables + 1);
    VariableIndex<Index>* variables = indexes.variables.data();
    const Literal* literals = formula.literals.data();
    const std::uint64_t num_literals = formula.literals.size();
    // The literals up to which the one kLookAheadLiterals beyond exists.
    const std::uint64_t asked_up_to =
        stages_look_ahead(num_variables) && num_literals > kLookAheadLiterals
            ? num_literals - kLookAheadLiterals
            : 0;
    for (std::uint64_t first = 0; first < num_literals; first += kChunkLiterals) {
        std::uint64_t count = std::min(kChunkLiterals, num_literals - first);
        if (first + count <= asked_up_to) {
            count_occurrences<true>(literals + first, count, variables);
        } else {
            count_occurrences<false>(literals + first, count, variables);
        }
    }
    Index sum = 0;
    for (std::uint64_t first = 0; first < num_variables; first += kChunk) {
        sum = place_runs(variables, first, std::min(kChunk, num_variables - first), sum);
    }
    variables[num_variables].negative_begin = sum;
    variables[num_variables].positive_begin = sum;
}

} // namespace

template <class Index>
ClauseIndexes<Index> build_indexes(FlatFormula<Index>& formula,
                                   const core::List<std::uint8_t>& values,
                                   std::uint64_t num_variables) {
    ClauseIndexes<Index> indexes;
    place_occurrences(formula, num_variables, indexes);
    const std::uint64_t num_clauses = formula.num_clauses();
    indexes.occurrences = core::List<Index>::zeroed(formula.literals.size() + kOccurrencePadding);
    indexes.clause_truth = core::List<ClauseTruth<Index>>::zeroed(num_clauses);
    VariableIndex<Index>* variables = indexes.variables.data();
    FillTally tally;
    if (stages_look_ahead(num_variables)) {
        fill_by_buckets(formula, values.data(), num_variables, indexes, tally);
    } else {
        for (std::uint64_t clause = 0; clause < num_clauses;) {
            clause = fill_clauses(formula, clause, values.data(), indexes, tally);
        }
    }
    indexes.longest_clause = tally.longest_clause;
    for (std::uint64_t end = num_variables; end > 0;) {
        std::uint64_t count = std::min(kChunk, end);
        restore_starts(variables, end - count, count);
        end -= count;
    }
    indexes.unsat_list = core::List<Index>::with_capacity(tally.unsatisfied);
    for (std::uint64_t first = 0; first < num_clauses; first += kChunk) {
        list_unsatisfied_and_count_breaks(first, std::min(kChunk, num_clauses - first), indexes);
    }
    return indexes;
}

template ClauseIndexes<std::uint32_t> build_indexes<std::uint32_t>(FlatFormula<std::uint32_t>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);
template ClauseIndexes<std::uint64_t> build_indexes<std::uint64_t>(FlatFormula<std::uint64_t>&,
                                                                   const core::List<std::uint8_t>&,
                                                                   std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
