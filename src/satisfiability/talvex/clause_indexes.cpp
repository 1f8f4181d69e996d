#include "src/satisfiability/talvex/clause_indexes.h"

#include "src/satisfiability/talvex/bucket_filling.h"
#include "src/satisfiability/talvex/literal.h"

#include <algorithm>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Entries handled per call where a stage walks an array that is not made of clauses, and the
// literals after which a walk over clauses returns: few enough that a call's cost stays small.
constexpr std::uint64_t kChunk = 256;
constexpr std::uint64_t kChunkLiterals = 256;

// The per-chunk functions below are kept out of line: the metering debits fuel when a function
// returns, so every chunk debits it.
//
// Building names each occurrence run by a key: the negative run of variable v has key 2v + 1,
// its positive run 2v + 2, so that keys go up as the runs lie in the array (key 0 names no run).
// A cursor per key first counts the occurrences of its run, then holds the run's start, and
// after filling, having advanced to the run's end, the start of the next key's run: cursor 2v is
// then where variable v's runs begin and cursor 2v + 1 where its positive run does, which is all
// that the variables' entries take from it.

// The key of a literal's run: the literal doubled, its sign bit moved to the bottom and, for a
// negative literal, every bit inverted (-(v + 1) gives 2v + 1, v + 1 gives 2v + 2).
constexpr std::uint32_t run_key(Literal literal) noexcept {
    return (static_cast<std::uint32_t>(literal) << 1) ^ static_cast<std::uint32_t>(literal >> 31);
}

// The variable whose run `key` is.
constexpr std::uint32_t variable_of_key(std::uint32_t key) noexcept {
    return (key - 1) >> 1;
}

// Literals [0, count) of the formula's one array, at most kChunkLiterals, clause boundaries
// regardless: each is counted at counters[its run's key >> shift], its run's cursor (shift 0) or
// its bucket's size. The keys are worked out first, in a loop the compiler does several literals
// per instruction, and counted in a loop of its own.
template <class Index>
[[gnu::noinline]] void count_keys(const Literal* literals, std::uint64_t count, unsigned shift,
                                  Index* counters) {
    std::uint32_t slots[kChunkLiterals];
    for (std::uint64_t at = 0; at < count; ++at) {
        slots[at] = run_key(literals[at]) >> shift;
    }
#pragma clang loop unroll_count(8)
    for (const std::uint32_t* slot = slots; slot != slots + count; ++slot) {
        ++counters[*slot];
    }
}

template <class Index>
void count_all_keys(const FlatFormula<Index>& formula, unsigned shift, Index* counters) {
    const Literal* literals = formula.literals.data();
    const std::uint64_t num_literals = formula.literals.size();
    for (std::uint64_t first = 0; first < num_literals; first += kChunkLiterals) {
        count_keys(literals + first, std::min(kChunkLiterals, num_literals - first), shift,
                   counters);
    }
}

// Cursors [first, first + count): each count becomes the start of its run, `sum` carrying the
// running total from chunk to chunk.
template <class Index>
[[gnu::noinline]] Index start_runs(Index* cursors, std::uint64_t first, std::uint64_t count,
                                   Index sum) {
    for (std::uint64_t key = first; key < first + count; ++key) {
        Index runs = cursors[key];
        cursors[key] = sum;
        sum += runs;
    }
    return sum;
}

template <class Index>
Index start_all_runs(Index* cursors, std::uint64_t first, std::uint64_t end, Index sum) {
    for (; first < end; first += kChunk) {
        sum = start_runs(cursors, first, std::min(kChunk, end - first), sum);
    }
    return sum;
}

// A clause's true literals, added up as they are found: their count and the sum of their
// variables, which become the clause's ClauseTruth.
template <class Index>
struct TrueLiterals {
    Index count = 0;
    Index variables = 0;
};

// The literals of consecutive clauses, taken apart at once: for each, its run's key, its
// variable and whether it is negative (1) or positive (0).
struct DecodedLiterals {
    std::uint32_t keys[kChunkLiterals];
    std::uint32_t variables[kChunkLiterals];
    std::uint32_t negative[kChunkLiterals];
};

// Decodes literals [0, count), at most kChunkLiterals. A loop without branches over consecutive
// literals: the compiler does several literals per instruction.
inline void decode_literals(const Literal* literals, std::uint64_t count,
                            DecodedLiterals& decoded) {
    for (std::uint64_t at = 0; at < count; ++at) {
        const Literal literal = literals[at];
        const std::uint32_t key = run_key(literal);
        const std::uint32_t variable = variable_of_key(key);
        decoded.keys[at] = key;
        decoded.variables[at] = variable;
        decoded.negative[at] = static_cast<std::uint32_t>(literal) >> 31;
    }
}

// Decoded literals from one on, beside their places in the formula, which take their variable
// indices.
struct DecodedFrom {
    const std::uint32_t* keys;
    const std::uint32_t* variables;
    const std::uint32_t* negative;
    Literal* literals;

    DecodedFrom(const DecodedLiterals& decoded, Literal* chunk, std::uint64_t first) noexcept
        : keys(decoded.keys + first), variables(decoded.variables + first),
          negative(decoded.negative + first), literals(chunk + first) {}
};

// Hands the occurrence in `clause` of decoded literal `at` to `sink`, adds the literal up if it
// is true, which is its variable's value inverted when it is negative (no branch), and puts its
// variable index in its place.
template <class Index, class Sink>
void take_literal(const DecodedFrom& decoded, std::uint64_t at, Index clause,
                  const std::uint8_t* values, const Sink& sink, TrueLiterals<Index>& found) {
    const std::uint32_t variable = decoded.variables[at];
    sink.put(decoded.keys[at], clause);
    const Index is_true = values[variable] ^ decoded.negative[at];
    found.count += is_true;
    found.variables += is_true * variable;
    decoded.literals[at] = static_cast<Literal>(variable);
}

// What filling found out on the way: the clauses with no true literal, the longest clause and the
// shortest.
struct FillTally {
    std::uint64_t unsatisfied = 0;
    std::uint64_t longest_clause = 0;
    std::uint64_t shortest_clause = UINT64_MAX;
};

template <class Layout>
void record_clause(const TrueLiterals<typename Layout::Index>& found, std::uint64_t size,
                   ClauseTruth<Layout>& truth, FillTally& tally) {
    truth.word = ClauseTruth<Layout>::word_of(found.count, found.variables);
    tally.unsatisfied += found.count == 0;
    tally.longest_clause = std::max(tally.longest_clause, size);
    tally.shortest_clause = std::min(tally.shortest_clause, size);
}

// Fills clause `clause`, longer than kChunkLiterals literals, decoding them piece by piece.
template <class Layout, class Sink>
[[gnu::noinline]] void fill_long_clause(FlatFormula<typename Layout::Index>& formula,
                                        std::uint64_t clause, const std::uint8_t* values,
                                        const Sink& sink, ClauseTruth<Layout>& truth,
                                        FillTally& tally) {
    using Index = typename Layout::Index;
    std::span<Literal> literals = formula.clause(clause);
    DecodedLiterals decoded;
    TrueLiterals<Index> found;
    for (std::uint64_t first = 0; first < literals.size(); first += kChunkLiterals) {
        const std::uint64_t count = std::min(kChunkLiterals, literals.size() - first);
        decode_literals(literals.data() + first, count, decoded);
        const DecodedFrom piece(decoded, literals.data() + first, 0);
        for (std::uint64_t at = 0; at < count; ++at) {
            take_literal(piece, at, static_cast<Index>(clause), values, sink, found);
        }
    }
    record_clause(found, literals.size(), truth, tally);
}

// Fills the clauses from `clause` on that lie within the kChunkLiterals literals from its start
// (at least that clause), and returns the clause to go on from. `sink` decides where an
// occurrence goes. A clause of three literals, the common one, takes them without a loop.
template <class Layout, class Sink>
[[gnu::noinline]] std::uint64_t fill_clauses(FlatFormula<typename Layout::Index>& formula,
                                             std::uint64_t clause, const std::uint8_t* values,
                                             const Sink& sink, ClauseTruth<Layout>* truth,
                                             FillTally& tally) {
    using Index = typename Layout::Index;
    const Index* starts = formula.starts.data();
    const std::uint64_t first = starts[clause];
    const std::uint64_t count = std::min(kChunkLiterals, formula.literals.size() - first);
    if (starts[clause + 1] - first > count) {
        fill_long_clause(formula, clause, values, sink, truth[clause], tally);
        return clause + 1;
    }
    Literal* chunk = formula.literals.data() + first;
    DecodedLiterals decoded;
    decode_literals(chunk, count, decoded);
    const std::uint64_t num_clauses = formula.num_clauses();
    for (; clause < num_clauses; ++clause) {
        const std::uint64_t begin = starts[clause] - first;
        const std::uint64_t end = starts[clause + 1] - first;
        if (end > count) {
            break;
        }
        const auto clause_index = static_cast<Index>(clause);
        const DecodedFrom literals(decoded, chunk, begin);
        TrueLiterals<Index> found;
        if (end - begin == 3) {
            take_literal(literals, 0, clause_index, values, sink, found);
            take_literal(literals, 1, clause_index, values, sink, found);
            take_literal(literals, 2, clause_index, values, sink, found);
        } else {
            for (std::uint64_t at = 0; at < end - begin; ++at) {
                take_literal(literals, at, clause_index, values, sink, found);
            }
        }
        record_clause(found, end - begin, truth[clause], tally);
    }
    return clause;
}

template <class Layout, class Sink>
void fill_all_clauses(FlatFormula<typename Layout::Index>& formula, const std::uint8_t* values,
                      const Sink& sink, ClauseTruth<Layout>* truth, FillTally& tally) {
    for (std::uint64_t clause = 0; clause < formula.num_clauses();) {
        clause = fill_clauses(formula, clause, values, sink, truth, tally);
    }
}

// Variables [first, first + count) take their runs' starts from the cursors as filling left
// them: the cursor of key k is cursors[k & mask].
template <class Index>
[[gnu::noinline]] void take_starts(const Index* cursors, std::uint64_t mask, std::uint64_t first,
                                   std::uint64_t count, VariableIndex<Index>* variables) {
    for (std::uint64_t variable = first; variable < first + count; ++variable) {
        variables[variable].negative_begin = cursors[(2 * variable) & mask];
        variables[variable].positive_begin = cursors[(2 * variable + 1) & mask];
    }
}

template <class Index>
void take_all_starts(const Index* cursors, std::uint64_t mask, std::uint64_t first,
                     std::uint64_t end, VariableIndex<Index>* variables) {
    for (; first < end; first += kChunk) {
        take_starts(cursors, mask, first, std::min(kChunk, end - first), variables);
    }
}

// Filling straight into the runs: each occurrence at its run's cursor.
template <class Index>
struct IntoRuns {
    Index* cursors;
    Index* occurrences;

    void put(std::uint32_t key, Index clause) const noexcept {
        occurrences[cursors[key]++] = clause;
    }
};

template <class Layout>
void fill_directly(FlatFormula<typename Layout::Index>& formula, const std::uint8_t* values,
                   std::uint64_t num_variables, ClauseIndexes<Layout>& indexes, FillTally& tally) {
    using Index = typename Layout::Index;
    const std::uint64_t num_keys = 2 * num_variables + 1;
    auto cursors = core::List<Index>::zeroed(num_keys);
    count_all_keys(formula, 0, cursors.data());
    start_all_runs(cursors.data(), 0, num_keys, Index{0});
    fill_all_clauses(formula, values, IntoRuns<Index>{cursors.data(), indexes.occurrences.data()},
                     indexes.clause_truth.data(), tally);
    take_all_starts(cursors.data(), ~std::uint64_t{0}, 0, num_variables, indexes.variables.data());
}

// Once the occurrence array outgrows the caches, an occurrence written straight into its run
// waits for memory at nearly every literal. Filling then goes by buckets: bucket b holds the
// runs of keys [b * kBucketKeys, (b + 1) * kBucketKeys), which lie side by side in the array and
// cover one stretch of it. A first walk over the literals counts each bucket's entries, which
// places the stretches. A walk over the clauses then appends each occurrence, with the low 16
// bits of its key, to the end of its bucket's stretch: a few hundred streams of writes. Last,
// each bucket's stretch, small enough to stay in the cache, is set aside; its entries are counted
// at their cursors, which then become their runs' starts, and move to their runs; its variables
// take their starts. The walk goes in clause order and each bucket's entries stay in it, so every
// run ends up in ascending order, exactly as when filled directly.
//
// The cursors of one bucket at a time are entries of a scratch array of 2^16, named by the low 16
// bits of the keys, which are distinct within a bucket: the bucket's keys fill one quarter of it.
constexpr unsigned kBucketKeyBits = 14;
constexpr std::uint64_t kBucketKeys = std::uint64_t{1} << kBucketKeyBits;
constexpr std::uint64_t kScratchCursors = std::uint64_t{1} << 16;
constexpr std::uint64_t kScratchMask = kScratchCursors - 1;

// Filling by buckets: each occurrence at the end of its bucket's stretch, its key's low bits
// beside it.
template <class Index>
struct IntoBuckets {
    Index* ends;
    Index* occurrences;
    std::uint16_t* keys;

    void put(std::uint32_t key, Index clause) const noexcept {
        const Index at = ends[key >> kBucketKeyBits]++;
        occurrences[at] = clause;
        keys[at] = static_cast<std::uint16_t>(key);
    }
};

// Entries [0, count) of one bucket, each counted at its cursor.
template <class Index>
[[gnu::noinline]] void count_bucket_entries(const std::uint16_t* keys, std::uint64_t count,
                                            Index* base) {
#pragma clang loop unroll_count(8)
    for (const std::uint16_t* key = keys; key != keys + count; ++key) {
        ++base[*key];
    }
}

// Entries [0, count) of one bucket, set aside in `clauses`, each to its run.
template <class Index>
[[gnu::noinline]] void place_bucket_entries(const Index* clauses, const std::uint16_t* keys,
                                            std::uint64_t count, Index* base, Index* occurrences) {
#pragma clang loop unroll_count(8)
    for (const std::uint16_t* key = keys; key != keys + count; ++key, ++clauses) {
        occurrences[base[*key]++] = *clauses;
    }
}

// The longest of `longest` and stretches [first, first + count), which `starts` bounds.
template <class Index>
[[gnu::noinline]] std::uint64_t longest_stretch(const Index* starts, std::uint64_t first,
                                                std::uint64_t count, std::uint64_t longest) {
    for (std::uint64_t bucket = first; bucket < first + count; ++bucket) {
        longest = std::max<std::uint64_t>(longest, starts[bucket + 1] - starts[bucket]);
    }
    return longest;
}

// What placing the buckets' entries works with.
template <class Index>
struct BucketPlacing {
    const std::uint16_t* keys;
    Index* aside;
    Index* cursors; // kScratchCursors of them
    Index* occurrences;
    VariableIndex<Index>* variables;
    std::uint64_t num_variables;
};

// Moves the entries of bucket `bucket`, whose stretch is [start, end), to their runs, by way of
// `aside`, and gives its variables their starts. Kept out of line, as the chunks are, so that a
// run of empty buckets debits fuel too.
template <class Index>
[[gnu::noinline]] void place_bucket(std::uint64_t bucket, Index start, Index end,
                                    const BucketPlacing<Index>& placing) {
    const std::uint64_t size = end - start;
    const std::uint64_t first_key = bucket * kBucketKeys;
    const std::uint64_t end_key = std::min(2 * placing.num_variables + 1, first_key + kBucketKeys);
    Index* quarter = placing.cursors + (first_key & kScratchMask);
    std::fill(quarter, quarter + kBucketKeys, Index{0});
    for (std::uint64_t first = 0; first < size; first += kChunk) {
        count_bucket_entries(placing.keys + start + first, std::min(kChunk, size - first),
                             placing.cursors);
    }
    start_all_runs(quarter, 0, end_key - first_key, start);
    std::copy(placing.occurrences + start, placing.occurrences + end, placing.aside);
    for (std::uint64_t first = 0; first < size; first += kChunk) {
        place_bucket_entries(placing.aside + first, placing.keys + start + first,
                             std::min(kChunk, size - first), placing.cursors, placing.occurrences);
    }
    take_all_starts(placing.cursors, kScratchMask, first_key / 2,
                    std::min(placing.num_variables, (first_key + kBucketKeys) / 2),
                    placing.variables);
}

template <class Layout>
void fill_by_buckets(FlatFormula<typename Layout::Index>& formula, const std::uint8_t* values,
                     std::uint64_t num_variables, ClauseIndexes<Layout>& indexes,
                     FillTally& tally) {
    using Index = typename Layout::Index;
    const std::uint64_t num_keys = 2 * num_variables + 1;
    const std::uint64_t num_buckets = (num_keys + kBucketKeys - 1) >> kBucketKeyBits;
    const std::uint64_t num_literals = formula.literals.size();
    // Entry b: bucket b's size, then the start of its stretch; bucket num_buckets is the end.
    auto starts = core::List<Index>::zeroed(num_buckets + 1);
    count_all_keys(formula, kBucketKeyBits, starts.data());
    start_all_runs(starts.data(), 0, num_buckets + 1, Index{0});
    std::uint64_t longest = 0;
    for (std::uint64_t first = 0; first < num_buckets; first += kChunk) {
        longest =
            longest_stretch(starts.data(), first, std::min(kChunk, num_buckets - first), longest);
    }
    auto ends = core::List<Index>::zeroed(num_buckets);
    std::copy(starts.data(), starts.data() + num_buckets, ends.data());
    auto keys = core::List<std::uint16_t>::zeroed(num_literals);
    Index* occurrences = indexes.occurrences.data();
    fill_all_clauses(formula, values, IntoBuckets<Index>{ends.data(), occurrences, keys.data()},
                     indexes.clause_truth.data(), tally);
    auto aside = core::List<Index>::zeroed(longest);
    auto cursors = core::List<Index>::zeroed(kScratchCursors);
    const BucketPlacing<Index> placing{
        keys.data(),  aside.data(), cursors.data(), occurrences, indexes.variables.data(),
        num_variables};
    for (std::uint64_t bucket = 0; bucket < num_buckets; ++bucket) {
        place_bucket(bucket, starts.data()[bucket], starts.data()[bucket + 1], placing);
    }
}

// One look at each clause of [first, first + count) serves both: a clause with no true literal
// joins unsat_list, in ascending order, and a clause with one makes that literal's variable
// break it.
template <class Layout>
[[gnu::noinline]] void list_unsatisfied_and_count_breaks(std::uint64_t first, std::uint64_t count,
                                                         ClauseIndexes<Layout>& indexes) {
    const ClauseTruth<Layout>* truth = indexes.clause_truth.data();
    VariableIndex<typename Layout::Index>* variables = indexes.variables.data();
    for (std::uint64_t clause = first; clause < first + count; ++clause) {
        switch (truth[clause].true_count()) {
        case 0:
            indexes.mark_unsat(static_cast<typename Layout::Index>(clause));
            break;
        case 1:
            ++variables[truth[clause].payload()].break_count;
            break;
        default:
            break;
        }
    }
}

// Clauses [first, first + count) move to their places in threes, the last first. A clause's place
// starts at 3c, at or after its offset (no clause before it is longer than three), and past the
// ends of the clauses before it: moving from the last clause back overwrites only what has moved
// already, and each clause's variables are read before its place is written.
template <class Index>
[[gnu::noinline]] void move_into_threes(std::uint64_t first, std::uint64_t count,
                                        const Index* starts, std::uint32_t* variables) {
    auto* places = reinterpret_cast<ThreePlaces*>(variables);
#pragma clang loop unroll_count(4)
    for (std::uint64_t clause = first + count; clause-- > first;) {
        const std::uint32_t* from = variables + starts[clause];
        const std::uint32_t head = from[0];
        const std::uint32_t second = from[1];
        // The clause's last variable: its third, or its second again in a clause of two.
        const std::uint32_t third = variables[starts[clause + 1] - 1];
        std::uint32_t* to = places[clause].variables;
        to[0] = head;
        to[1] = second;
        to[2] = third;
    }
}

// Lays the variable indices of a formula whose clauses have two or three literals, none repeating
// a variable, out in threes, within the storage the literals already hold (simplification keeps the
// challenge's room for them, three per clause when every clause of the challenge has three); a
// formula without that room stays as it is.
template <class Index>
void lay_out_in_threes(FlatFormula<Index>& formula, const FillTally& tally) {
    const std::uint64_t num_clauses = formula.num_clauses();
    if (num_clauses == 0 || tally.shortest_clause < 2 || tally.longest_clause > 3 ||
        !formula.literals.lengthen_in_place(3 * num_clauses)) {
        return;
    }
    auto* variables = reinterpret_cast<std::uint32_t*>(formula.literals.data());
    for (std::uint64_t end = num_clauses; end > 0;) {
        const std::uint64_t count = std::min(kChunk, end);
        end -= count;
        move_into_threes(end, count, formula.starts.data(), variables);
    }
    formula.in_threes = true;
}

} // namespace

template <class Layout>
ClauseIndexes<Layout> build_indexes(FlatFormula<typename Layout::Index>& formula,
                                    const core::List<std::uint8_t>& values,
                                    std::uint64_t num_variables) {
    using Index = typename Layout::Index;
    ClauseIndexes<Layout> indexes;
    const std::uint64_t num_clauses = formula.num_clauses();
    indexes.variables = SearchArray<VariableIndex<Index>>::zeroed(num_variables + 1);
    indexes.occurrences = SearchArray<Index>::zeroed(formula.literals.size() + kOccurrencePadding);
    indexes.clause_truth = SearchArray<ClauseTruth<Layout>>::zeroed(num_clauses);
    FillTally tally;
    if (fills_by_buckets(num_variables)) {
        fill_by_buckets(formula, values.data(), num_variables, indexes, tally);
    } else {
        fill_directly(formula, values.data(), num_variables, indexes, tally);
    }
    indexes.longest_clause = tally.longest_clause;
    const auto num_literals = static_cast<Index>(formula.literals.size());
    indexes.variables.data()[num_variables].negative_begin = num_literals;
    indexes.variables.data()[num_variables].positive_begin = num_literals;
    indexes.unsat_list = core::List<Index>::with_capacity(tally.unsatisfied);
    for (std::uint64_t first = 0; first < num_clauses; first += kChunk) {
        list_unsatisfied_and_count_breaks(first, std::min(kChunk, num_clauses - first), indexes);
    }
    lay_out_in_threes(formula, tally);
    return indexes;
}

template ClauseIndexes<NarrowLayout> build_indexes<NarrowLayout>(FlatFormula<std::uint32_t>&,
                                                                 const core::List<std::uint8_t>&,
                                                                 std::uint64_t);
template ClauseIndexes<WideLayout> build_indexes<WideLayout>(FlatFormula<std::uint32_t>&,
                                                             const core::List<std::uint8_t>&,
                                                             std::uint64_t);
template ClauseIndexes<WideLayout64> build_indexes<WideLayout64>(FlatFormula<std::uint64_t>&,
                                                                 const core::List<std::uint8_t>&,
                                                                 std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
