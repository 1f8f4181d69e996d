#include "src/satisfiability/talvex/flip_step.h"

#include "src/satisfiability/talvex/literal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <type_traits>

namespace vek::algorithms::satisfiability::talvex {
namespace {

// Where the search finds a clause's variables (see Shape): by its offset in `starts`, or at three
// times its index, one read fewer on the way to a clause.
template <Shape kShape, class Index>
class ClauseFinder {
public:
    explicit ClauseFinder(const FlatFormula<Index>& formula) noexcept
        : variables_(formula.variables()), starts_(formula.starts.data()) {}

    std::span<const std::uint32_t> variables_of(Index clause) const noexcept {
        if constexpr (kShape == Shape::three) {
            return FlatFormula<Index>::in_three_places(places(), clause);
        } else {
            return FlatFormula<Index>::at_offsets(variables_, starts_, clause);
        }
    }

    // Asks for the first line on the way to the variables of `clause`: in threes, the variables
    // themselves.
    void ask_for(Index clause) const noexcept {
        if constexpr (kShape == Shape::three) {
            __builtin_prefetch(places() + clause);
        } else {
            __builtin_prefetch(starts_ + clause);
        }
    }

    // With offsets, asks for the variables of `clause`, reading its offset.
    void ask_for_variables(Index clause) const noexcept
        requires(kShape == Shape::any)
    {
        __builtin_prefetch(variables_ + starts_[clause]);
    }

    // In threes, asks for the entries of the variables of `clause`, which are at hand or soon will
    // be: all three places, the third of a clause of two naming its second variable again.
    template <class Entry>
    void ask_for_entries(Index clause, const Entry* entries) const noexcept
        requires(kShape == Shape::three)
    {
        const std::uint32_t* variables = places()[clause].variables;
        __builtin_prefetch(entries + variables[0]);
        __builtin_prefetch(entries + variables[1]);
        __builtin_prefetch(entries + variables[2]);
    }

private:
    const ThreePlaces* places() const noexcept {
        return reinterpret_cast<const ThreePlaces*>(variables_);
    }

    const std::uint32_t* variables_;
    const Index* starts_;
};

// collect_candidates for a clause of three literals, the common one, without a branch: which of
// two counts is below the other is as likely as not, and a guess gone wrong costs more than the
// ranking. The smallest of the three counts first, then each variable whose count it is, in the
// order of the literals: every variable is written at the end of the list, and the end moves past
// it only when its count is the smallest. That leaves `candidates` and `found` as the general
// ranking leaves them.
template <class Layout>
std::uint64_t collect_of_three(const std::uint32_t* clause, const ClauseIndexes<Layout>& indexes,
                               std::uint32_t* candidates, std::uint64_t& found) {
    using Index = typename Layout::Index;
    const VariableIndex<Index>* variables = indexes.variables.data();
    const Index* occurrences = indexes.occurrences.data();
    const VariableIndex<Index>& first = variables[clause[0]];
    const VariableIndex<Index>& second = variables[clause[1]];
    const VariableIndex<Index>& third = variables[clause[2]];
    // Whichever variable is flipped, its occurrences are then on their way.
    __builtin_prefetch(occurrences + first.negative_begin);
    __builtin_prefetch(occurrences + second.negative_begin);
    __builtin_prefetch(occurrences + third.negative_begin);
    const std::uint64_t counts[3] = {first.break_count, second.break_count, third.break_count};
    const std::uint64_t best = std::min(counts[0], std::min(counts[1], counts[2]));
    std::uint64_t count_found = 0;
    for (std::uint64_t at = 0; at < 3; ++at) {
        candidates[count_found] = clause[at];
        count_found += static_cast<std::uint64_t>(counts[at] == best);
    }
    found = count_found;
    return best;
}

// The variables of `clause` with the smallest break count, in the order of its literals, into
// `candidates`, and that count; returns the count and sets `found` to how many there are. The
// clause is not empty (every clause has a literal): its first variable is the best so far
// without being compared, and each later one is ranked only by whether its count is below,
// equal to or above the best. `candidates` has room for the longest clause.
template <class Layout>
std::uint64_t collect_candidates(std::span<const std::uint32_t> clause,
                                 const ClauseIndexes<Layout>& indexes, std::uint32_t* candidates,
                                 std::uint64_t& found) {
    if (clause.size() == 3) {
        return collect_of_three(clause.data(), indexes, candidates, found);
    }
    using Index = typename Layout::Index;
    const VariableIndex<Index>* variables = indexes.variables.data();
    const Index* occurrences = indexes.occurrences.data();
    // Whichever variable is flipped, its occurrences are then on their way.
    const VariableIndex<Index>& first = variables[clause.data()[0]];
    __builtin_prefetch(occurrences + first.negative_begin);
    std::uint64_t best = first.break_count;
    candidates[0] = clause.data()[0];
    std::uint64_t count_found = 1;
    // Unrolling would only add a remainder loop: clauses are short.
#pragma clang loop unroll(disable)
    for (std::uint32_t variable : clause.subspan(1)) {
        const VariableIndex<Index>& entry = variables[variable];
        __builtin_prefetch(occurrences + entry.negative_begin);
        std::uint64_t count = entry.break_count;
        if (count < best) {
            best = count;
            count_found = 0;
            candidates[count_found++] = variable;
        } else if (count == best) {
            candidates[count_found++] = variable;
        }
    }
    found = count_found;
    return best;
}

std::uint32_t choose_variable(std::span<const std::uint32_t> clause, std::uint64_t best_count,
                              const std::uint32_t* candidates, std::uint64_t found,
                              RandomStream& stream) {
    if (best_count == 0) {
        if (found == 1) {
            return candidates[0];
        }
        return candidates[stream.next_draw() % found];
    }
    std::uint64_t coin = stream.next_draw();
    std::uint64_t pick = stream.next_draw();
    if (coin < kRandomWalkBelow) {
        return clause[pick % clause.size()];
    }
    return candidates[pick % found];
}

// Asks for the clause kOccurrencePadding entries ahead of `clause_at`, so that its miss overlaps
// the work on the ones before it. The entry read may lie in the next run or in the padding
// behind the last: any clause index is a valid address to ask for.
template <class Index, class Layout>
void ask_ahead(const Index* clause_at, const ClauseTruth<Layout>* truth) {
    __builtin_prefetch(truth + clause_at[kOccurrencePadding]);
}

// The first kOccurrencePadding clauses of a flip, asked for before it starts.
template <class Index, class Layout>
void ask_first(const Index* clause_at, const ClauseTruth<Layout>* truth) {
    for (std::uint64_t ahead = 0; ahead < kOccurrencePadding; ++ahead) {
        __builtin_prefetch(truth + clause_at[ahead]);
    }
}

// The literal of `variable` becomes true in every clause of `occurrences`. A clause that had no
// true literal leaves the unsatisfied set and has `variable` as its only one; a clause that had
// exactly one frees that literal's variable from breaking it. Every other clause only adds the
// literal to its word, in the one block shared by all cases. The clauses that `variable` comes to
// break are counted on the side and added once: a case that updates no break count in memory
// stays a block of its own, instead of being merged with the other case through a shared block.
template <class Layout>
void gain_true_literal(std::uint32_t variable, std::span<const typename Layout::Index> occurrences,
                       ClauseIndexes<Layout>& indexes) {
    using Index = typename Layout::Index;
    using Word = typename Layout::Word;
    ClauseTruth<Layout>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    const Word literal = ClauseTruth<Layout>::literal_word(variable);
    Index now_broken = 0;
    for (const Index* clause_at = occurrences.data();
         clause_at != occurrences.data() + occurrences.size(); ++clause_at) {
        ask_ahead(clause_at, truth);
        Index clause = *clause_at;
        ClauseTruth<Layout>& entry = truth[clause];
        Word gained = entry.word + literal;
        switch (entry.true_count()) {
        case 0:
            indexes.mark_sat(clause);
            ++now_broken;
            // The payload was the clause's position, not a sum of variables.
            gained = literal;
            break;
        case 1:
            --variables[entry.payload()].break_count;
            break;
        default:
            break;
        }
        entry.word = gained;
    }
    variables[variable].break_count += now_broken;
}

// The literal of `variable` becomes false in every clause of `occurrences`. A clause left with
// no true literal joins the unsatisfied set; a clause left with one makes its variable break it.
// A clause that joins the set is most likely the next move's (see flip_step): where its literals
// lie is asked for at once, through `finder`. As in gain_true_literal, the clauses that
// `variable` no longer breaks are counted on the side.
template <class Layout, class Finder>
void lose_true_literal(std::uint32_t variable, std::span<const typename Layout::Index> occurrences,
                       ClauseIndexes<Layout>& indexes, const Finder& finder) {
    using Index = typename Layout::Index;
    using Word = typename Layout::Word;
    ClauseTruth<Layout>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    const Word literal = ClauseTruth<Layout>::literal_word(variable);
    Index no_longer_broken = 0;
    for (const Index* clause_at = occurrences.data();
         clause_at != occurrences.data() + occurrences.size(); ++clause_at) {
        ask_ahead(clause_at, truth);
        Index clause = *clause_at;
        ClauseTruth<Layout>& entry = truth[clause];
        Index count = entry.true_count();
        entry.word -= literal;
        switch (count) {
        case 1:
            // Overwrites the word with the clause's position in the set.
            indexes.mark_unsat(clause);
            finder.ask_for(clause);
            ++no_longer_broken;
            break;
        case 2:
            ++variables[entry.payload()].break_count;
            break;
        default:
            break;
        }
    }
    variables[variable].break_count -= no_longer_broken;
}

// What a visit in the caches reads about the true count c of a narrow word, from one entry of one
// table: the masks are all ones where their case holds and 0 elsewhere, the steps 1 and 0.
struct NarrowCount {
    std::uint32_t one = 0;      // c is 1
    std::uint32_t two = 0;      // c is 2
    std::uint32_t not_zero = 0; // c is not 0
    std::uint8_t zero_step = 0; // c is 0
    std::uint8_t one_step = 0;  // c is 1
};

constexpr std::array<NarrowCount, 256> kNarrowCounts = [] {
    std::array<NarrowCount, 256> table{};
    for (std::size_t count = 0; count < table.size(); ++count) {
        table[count].not_zero = count != 0 ? ~std::uint32_t{0} : 0;
    }
    table[0].zero_step = 1;
    table[1].one = ~std::uint32_t{0};
    table[1].one_step = 1;
    table[2].two = ~std::uint32_t{0};
    return table;
}();

// All ones of type Mask when `count` is kCount (kIs) or is not (!kIs), else 0. As a mask it picks
// a value or 0, and as an amount it is -1 or 0: the updates of a visit in the caches apply it
// where a branch would choose between cases. A narrow word's count is a byte, which indexes the
// table (whose loads cost no fuel, and whose one base address the loop keeps); a wider one is
// compared.
template <unsigned kCount, bool kIs, class Mask, class Layout>
Mask count_mask(typename Layout::Index count) noexcept {
    if constexpr (Layout::kCountBits == 8) {
        static_assert(sizeof(Mask) == sizeof(std::uint32_t));
        if constexpr (kCount == 1 && kIs) {
            return kNarrowCounts[count].one;
        } else if constexpr (kCount == 2 && kIs) {
            return kNarrowCounts[count].two;
        } else {
            static_assert(kCount == 0 && !kIs, "a case the table holds");
            return kNarrowCounts[count].not_zero;
        }
    } else {
        return Mask{0} - static_cast<Mask>((count == kCount) == kIs);
    }
}

// 1 when `count` is kCount, else 0: how far the end of a list moves past an entry just written
// there, kept when its clause has that count and written over by the next entry otherwise.
// Moving a pointer costs no fuel.
template <unsigned kCount, class Layout>
std::size_t count_step(typename Layout::Index count) noexcept {
    if constexpr (Layout::kCountBits == 8) {
        static_assert(kCount <= 1, "a case the table holds");
        return kCount == 0 ? kNarrowCounts[count].zero_step : kNarrowCounts[count].one_step;
    } else {
        return static_cast<std::size_t>(count == kCount);
    }
}

// The true count of `entry`, as count_mask takes it. A narrow word's count is its low byte, read
// on its own where that byte comes first in memory: the byte needs no mask, where the count of a
// word read whole does.
template <class Layout>
typename Layout::Index count_of(const ClauseTruth<Layout>& entry) noexcept {
    if constexpr (Layout::kCountBits == 8 && std::endian::native == std::endian::little) {
        return *reinterpret_cast<const unsigned char*>(&entry.word);
    } else {
        return entry.true_count();
    }
}

// gain_true_literal in the caches, where a visit waits for no memory and a search is bound by
// the guesses of its branches that go wrong: every visit runs the same steps, with no branch. A
// clause with one true literal frees its variable (a clause with more takes 0 off variable 0's
// count); a clause with no true literal keeps its word, which is its place in the unsatisfied
// set, and is noted in `noted`. The noted clauses then leave the set in the order of the run:
// each move of the set reads the place it needs from the word of the clause it moves, so the set
// ends as if each clause had left it at its visit.
template <class Layout>
void gain_true_literal_in_cache(std::uint32_t variable,
                                std::span<const typename Layout::Index> occurrences,
                                ClauseIndexes<Layout>& indexes, typename Layout::Index* noted) {
    using Index = typename Layout::Index;
    using Word = typename Layout::Word;
    ClauseTruth<Layout>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    const Word literal = ClauseTruth<Layout>::literal_word(variable);
    Index* noted_end = noted;
    for (Index clause : occurrences) {
        ClauseTruth<Layout>& entry = truth[clause];
        const Index count = count_of(entry);
        const auto only = count_mask<1, true, Index, Layout>(count);
        variables[entry.payload() & only].break_count += only;
        // The word's mask is the index's, widened with its sign: no word wider than an index
        // crosses a call, whose lowering by each target's calling convention leaves different
        // code behind even once the call is inlined.
        const auto any =
            static_cast<std::make_signed_t<Index>>(count_mask<0, false, Index, Layout>(count));
        entry.word += literal & static_cast<Word>(any);
        *noted_end = clause;
        noted_end += count_step<0, Layout>(count);
    }
    // Rarely more than one or two: unrolling would only add blocks around them.
#pragma clang loop unroll(disable)
    for (const Index* leaving = noted; leaving != noted_end; ++leaving) {
        indexes.mark_sat(*leaving);
        truth[*leaving].word = literal;
        ++variables[variable].break_count;
    }
}

// lose_true_literal in the caches, with no branch as in gain_true_literal_in_cache: a clause left
// with one true literal makes its variable break it, and a clause left with none (its word then
// 0) is noted, to join the unsatisfied set after the run in the order of the run.
template <class Layout, class Finder>
void lose_true_literal_in_cache(std::uint32_t variable,
                                std::span<const typename Layout::Index> occurrences,
                                ClauseIndexes<Layout>& indexes, const Finder& finder,
                                typename Layout::Index* noted) {
    using Index = typename Layout::Index;
    using Word = typename Layout::Word;
    ClauseTruth<Layout>* truth = indexes.clause_truth.data();
    VariableIndex<Index>* variables = indexes.variables.data();
    const Word literal = ClauseTruth<Layout>::literal_word(variable);
    Index* noted_end = noted;
    for (Index clause : occurrences) {
        ClauseTruth<Layout>& entry = truth[clause];
        const Index count = count_of(entry);
        entry.word -= literal;
        const auto one_left = count_mask<2, true, Index, Layout>(count);
        variables[entry.payload() & one_left].break_count -= one_left;
        *noted_end = clause;
        noted_end += count_step<1, Layout>(count);
    }
#pragma clang loop unroll(disable)
    for (const Index* joining = noted; joining != noted_end; ++joining) {
        indexes.mark_unsat(*joining);
        finder.ask_for(*joining);
        --variables[variable].break_count;
    }
}

// The literal of `variable` turns true (gain) or false (lose) in every clause of `occurrences`,
// visited the way of kReach.
template <Reach kReach, class Layout>
void gain(std::uint32_t variable, std::span<const typename Layout::Index> occurrences,
          ClauseIndexes<Layout>& indexes, typename Layout::Index* noted) {
    if constexpr (kReach == Reach::memory) {
        gain_true_literal(variable, occurrences, indexes);
    } else {
        gain_true_literal_in_cache(variable, occurrences, indexes, noted);
    }
}

template <Reach kReach, class Layout, class Finder>
void lose(std::uint32_t variable, std::span<const typename Layout::Index> occurrences,
          ClauseIndexes<Layout>& indexes, const Finder& finder, typename Layout::Index* noted) {
    if constexpr (kReach == Reach::memory) {
        lose_true_literal(variable, occurrences, indexes, finder);
    } else {
        lose_true_literal_in_cache(variable, occurrences, indexes, finder, noted);
    }
}

// The negative occurrences are visited before the positive ones whichever way the value goes:
// that order decides the order of unsat_list.
template <Reach kReach, class Layout, class Finder>
void flip(std::uint32_t variable, std::uint8_t* values, ClauseIndexes<Layout>& indexes,
          const Finder& finder, typename Layout::Index* noted) {
    using Index = typename Layout::Index;
    std::span<const Index> negative = indexes.negative(variable);
    std::span<const Index> positive = indexes.positive(variable);
    if constexpr (kReach == Reach::memory) {
        ask_first(negative.data(), indexes.clause_truth.data());
    }
    if (values[variable] != 0) {
        gain<kReach>(variable, negative, indexes, noted);
        lose<kReach>(variable, positive, indexes, finder, noted);
    } else {
        lose<kReach>(variable, negative, indexes, finder, noted);
        gain<kReach>(variable, positive, indexes, noted);
    }
    values[variable] ^= 1;
}

} // namespace

template <class Layout, Reach kReach, Shape kShape>
bool flip_step(SearchState<Layout>& state) {
    using Index = typename Layout::Index;
    const ClauseFinder<kShape, Index> finder(state.formula);
    ClauseIndexes<Layout>& indexes = state.indexes;
    // unsat_list is not empty (the precondition): its first entry is read unchecked.
    std::span<const std::uint32_t> clause = finder.variables_of(indexes.unsat_list.data()[0]);
    // The chosen clause leaves the list by swap with the last entry, which is therefore the next
    // move's clause unless the flip breaks a clause before the chosen one leaves.
    const Index last = indexes.unsat_list.data()[indexes.unsat_list.size() - 1];
    finder.ask_for(last);
    std::uint32_t* candidates = state.candidates.data();
    std::uint64_t found = 0;
    std::uint64_t best_count = collect_candidates(clause, indexes, candidates, found);
    // Scoring waited for memory, so what was asked for is likely at hand by now: the offset,
    // whose variables are asked for next, or, in threes, the variables, whose entries are: the
    // next move then scores its clause without waiting for them.
    if constexpr (kShape == Shape::any) {
        finder.ask_for_variables(last);
    } else if constexpr (kReach == Reach::memory) {
        finder.ask_for_entries(last, indexes.variables.data());
    }
    std::uint32_t variable = choose_variable(clause, best_count, candidates, found, state.stream);
    flip<kReach>(variable, state.values.data(), indexes, finder, state.noted.data());
    if (indexes.unsat_list.empty()) {
        return false;
    }
    // The next move's clause is the last entry that this move asked for first, or a clause that
    // the flip broke: in threes, each of those has its variables on their way already; with
    // offsets, its variables are asked for while this move returns.
    if constexpr (kShape == Shape::any) {
        finder.ask_for_variables(indexes.unsat_list.data()[0]);
    }
    return true;
}

template bool flip_step<NarrowLayout, Reach::cache, Shape::any>(SearchState<NarrowLayout>&);
template bool flip_step<NarrowLayout, Reach::cache, Shape::three>(SearchState<NarrowLayout>&);
template bool flip_step<NarrowLayout, Reach::memory, Shape::any>(SearchState<NarrowLayout>&);
template bool flip_step<NarrowLayout, Reach::memory, Shape::three>(SearchState<NarrowLayout>&);
template bool flip_step<WideLayout, Reach::cache, Shape::any>(SearchState<WideLayout>&);
template bool flip_step<WideLayout, Reach::cache, Shape::three>(SearchState<WideLayout>&);
template bool flip_step<WideLayout, Reach::memory, Shape::any>(SearchState<WideLayout>&);
template bool flip_step<WideLayout, Reach::memory, Shape::three>(SearchState<WideLayout>&);
template bool flip_step<WideLayout64, Reach::cache, Shape::any>(SearchState<WideLayout64>&);
template bool flip_step<WideLayout64, Reach::cache, Shape::three>(SearchState<WideLayout64>&);
template bool flip_step<WideLayout64, Reach::memory, Shape::any>(SearchState<WideLayout64>&);
template bool flip_step<WideLayout64, Reach::memory, Shape::three>(SearchState<WideLayout64>&);

} // namespace vek::algorithms::satisfiability::talvex
