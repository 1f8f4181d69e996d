// The state that answers, at every move of the search, which clauses are unsatisfied, how many
// true literals each clause has, and in which clauses a variable occurs with a given sign.
//
// Invariants after building and after every completed flip:
// 1. clause_truth[c].true_count() is the number of literals of clause c that are true under the
//    values; while it is not 0, clause_truth[c].payload() is the sum, modulo 2 to the power of
//    the layout's payload bits, of their variable indices;
// 2. clause c is in unsat_list exactly when its true count is 0, and at most once;
// 3. while clause c is in unsat_list, clause_truth[c].payload() is its position there (a clause
//    with no true literal has no variables to add up, so the one field serves both);
// 4. variables[v].break_count is the number of clauses whose only true literal is one of
//    variable v: the clauses that flipping v would leave with no true literal.
// The order of unsat_list decides the trajectory of the search (it always works on position 0),
// so building appends in ascending clause order and removal swaps the last entry into the hole.
#pragma once

#include "core/list.h"
#include "src/satisfiability/talvex/flat_formula.h"
#include "src/satisfiability/talvex/search_array.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace vek::algorithms::satisfiability::talvex {

// How a clause's true literals are held: the width of offsets and indices (`Index`), the word
// that holds a ClauseTruth and the low bits of it that count the true literals; the payload takes
// the bits above them. The count never exceeds the longest clause and the payload must name any
// variable and any position of unsat_list, so a layout holds a formula only when `fits` says so.
template <class IndexType, class WordType, unsigned kCountBitsOfWord>
struct ClauseLayout {
    using Index = IndexType;
    using Word = WordType;
    static constexpr unsigned kCountBits = kCountBitsOfWord;
    static constexpr unsigned kPayloadBits = sizeof(Word) * 8 - kCountBits;

    static constexpr bool fits(std::uint64_t num_variables, std::uint64_t num_clauses,
                               std::uint64_t longest_clause) noexcept {
        return longest_clause < values_of(kCountBits) && num_variables <= values_of(kPayloadBits) &&
               num_clauses <= values_of(kPayloadBits);
    }

private:
    // How many values a field of `bits` bits holds, at most 2^64 - 1.
    static constexpr std::uint64_t values_of(unsigned bits) noexcept {
        return bits >= 64 ? UINT64_MAX : std::uint64_t{1} << bits;
    }
};

// The narrow layout, a 32-bit word per clause, whenever the clauses have at most 255 literals and
// there are at most 2^24 variables and clauses; otherwise twice the width of Index, its low half
// counting, which holds any formula of that Index. The count takes a whole low byte of the narrow
// word, as it takes the low half of the wide ones: where the target has byte-wide operations,
// the search's tests of it read that byte as it is, with no mask to apply.
using NarrowLayout = ClauseLayout<std::uint32_t, std::uint32_t, 8>;
using WideLayout = ClauseLayout<std::uint32_t, std::uint64_t, 32>;
using WideLayout64 = ClauseLayout<std::uint64_t, __uint128_t, 64>;

// Calls `run.template operator()<Layout>()` with the narrowest layout that holds a formula of
// `sizes` over `num_variables` variables in `num_clauses` clauses: the fewer bytes a clause's
// word takes, the more of them stay in the caches.
template <class Run>
void choose_layout(const ClauseSizes& sizes, std::uint64_t num_variables, std::uint64_t num_clauses,
                   Run&& run) {
    if (!fits_32_bits(sizes.literals)) {
        run.template operator()<WideLayout64>();
    } else if (NarrowLayout::fits(num_variables, num_clauses, sizes.longest_clause)) {
        run.template operator()<NarrowLayout>();
    } else {
        run.template operator()<WideLayout>();
    }
}

// The true literals of one clause, or its place in unsat_list when it has none, in one word:
// the low kCountBits count them, the bits above (the payload) add up their variable indices. A
// literal that turns true or false is then one addition or subtraction of its `literal_word`,
// which changes both fields at once: the count never leaves [0, clause length], so it never
// carries into the payload, and the payload wraps around harmlessly. When the count is 1, the
// payload names the variable of the only true literal: this is what keeps the break counts up
// to date in constant time per clause.
template <class Layout>
struct ClauseTruth {
    using Index = typename Layout::Index;
    using Word = typename Layout::Word;
    static constexpr unsigned kCountBits = Layout::kCountBits;
    static constexpr Word kCountMask = (Word{1} << kCountBits) - 1;

    Word word = 0;

    Index true_count() const noexcept { return static_cast<Index>(word & kCountMask); }
    Index payload() const noexcept { return static_cast<Index>(word >> kCountBits); }

    // What a true literal of `variable` adds to the word.
    static Word literal_word(std::uint32_t variable) noexcept {
        return (Word{variable} << kCountBits) | 1;
    }
    // The word of a clause with no true literal at `position` of unsat_list.
    static Word unsat_word(Index position) noexcept { return Word{position} << kCountBits; }
    // The word of a clause with `count` true literals whose variables add up to `variables`.
    static Word word_of(Index count, Index variables) noexcept {
        return (Word{variables} << kCountBits) | count;
    }
};

// What the search reads about one variable, side by side: scoring a variable reads its break
// count, and the same line names where its occurrences lie, so that they can be fetched at once.
// The occurrences of variable v are one run of clause indices: first those in which it occurs
// negatively, [negative_begin, positive_begin), then those in which it occurs positively,
// [positive_begin, negative_begin of variable v + 1); each in ascending order.
template <class Index>
struct VariableIndex {
    // The number of clauses whose only true literal is one of this variable's: the clauses that
    // flipping it would leave with no true literal. Kept exact flip by flip, so that scoring a
    // variable is one read instead of a scan of its occurrences.
    Index break_count = 0;
    Index negative_begin = 0;
    Index positive_begin = 0;
};

inline constexpr std::uint64_t kOccurrencePadding = 4;

template <class Layout>
struct ClauseIndexes {
    using Index = typename Layout::Index;

    // num_variables + 1 entries; the last one only ends the runs of the one before it.
    SearchArray<VariableIndex<Index>> variables;
    // The runs, followed by kOccurrencePadding entries that belong to no run: a loop over a run
    // may read a few entries ahead of where it is, to ask for their clauses early.
    SearchArray<Index> occurrences;
    // Entry c: the true count of clause c, with the variables of its true literals.
    SearchArray<ClauseTruth<Layout>> clause_truth;
    core::List<Index> unsat_list;
    // The number of literals of the longest clause: room enough for any move's candidates.
    std::uint64_t longest_clause = 0;

    // The most occurrences of one variable with one sign.
    std::uint64_t longest_run() const noexcept {
        std::uint64_t longest = 0;
        const VariableIndex<Index>* entries = variables.data();
        for (std::uint64_t variable = 0; variable + 1 < variables.size(); ++variable) {
            const VariableIndex<Index>& entry = entries[variable];
            longest = std::max(
                {longest, std::uint64_t{entry.positive_begin - entry.negative_begin},
                 std::uint64_t{entries[variable + 1].negative_begin - entry.positive_begin}});
        }
        return longest;
    }

    // The clauses in which variable `variable` occurs negatively (positively).
    std::span<const Index> negative(std::uint32_t variable) const noexcept {
        const VariableIndex<Index>& entry = variables.data()[variable];
        return run(entry.negative_begin, entry.positive_begin);
    }
    std::span<const Index> positive(std::uint32_t variable) const noexcept {
        return run(variables.data()[variable].positive_begin,
                   variables.data()[variable + std::uint64_t{1}].negative_begin);
    }

    // Appends `clause`, which must not be in the set, to unsat_list.
    void mark_unsat(Index clause) {
        clause_truth.data()[clause].word =
            ClauseTruth<Layout>::unsat_word(static_cast<Index>(unsat_list.size()));
        unsat_list.push(clause);
    }

    // Removes `clause`, which must be in the set, by moving the last entry into its place. When
    // `clause` is the last entry, the move writes it onto itself, into the place being dropped:
    // no test of that case is needed, and clause_truth[clause] is left as it was (the caller
    // gives it its true literals next).
    void mark_sat(Index clause) {
        ClauseTruth<Layout>* truth = clause_truth.data();
        // With no true literal, the clause's word is its position's unsat_word as it stands.
        const typename Layout::Word place = truth[clause].word;
        // The set holds `clause`, so it is not empty: the last entry is taken off unchecked.
        Index* entries = unsat_list.data();
        Index last = entries[unsat_list.size() - 1];
        entries[truth[clause].payload()] = last;
        truth[last].word = place;
        unsat_list.drop_last();
    }

private:
    std::span<const Index> run(Index begin, Index end) const noexcept {
        return {occurrences.data() + begin, static_cast<std::size_t>(end - begin)};
    }
};

// Builds the indexes of `formula` (the simplified formula, whose literals all name variables
// below `num_variables`) under `values`, in a layout that fits it. The occurrences are counted,
// then filled in ascending clause order; unsat_list gets room for the clauses unsatisfied at the
// start and grows by doubling; one last pass over the clauses fills it and counts the breaks. The
// signs then live in the occurrence runs, and each literal of `formula` is replaced by its
// variable index, which is all the search reads of a clause (FlatFormula::clause_variables).
// When every clause has two or three literals and the literals' storage has room for three per
// clause, the indices are then laid out in threes (FlatFormula::in_threes).
template <class Layout>
ClauseIndexes<Layout> build_indexes(FlatFormula<typename Layout::Index>& formula,
                                    const core::List<std::uint8_t>& values,
                                    std::uint64_t num_variables);

extern template ClauseIndexes<NarrowLayout>
build_indexes<NarrowLayout>(FlatFormula<std::uint32_t>&, const core::List<std::uint8_t>&,
                            std::uint64_t);
extern template ClauseIndexes<WideLayout> build_indexes<WideLayout>(FlatFormula<std::uint32_t>&,
                                                                    const core::List<std::uint8_t>&,
                                                                    std::uint64_t);
extern template ClauseIndexes<WideLayout64>
build_indexes<WideLayout64>(FlatFormula<std::uint64_t>&, const core::List<std::uint8_t>&,
                            std::uint64_t);

} // namespace vek::algorithms::satisfiability::talvex
