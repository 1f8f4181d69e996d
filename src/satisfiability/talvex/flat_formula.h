// A formula held flat: every literal of every clause in one array, clause after clause, and the
// offset at which each clause starts. Two allocations hold any number of clauses, and a clause
// is a contiguous run of literals. Both are search arrays: every flip reads the chosen clause's
// offset and literals, wherever the clause lies.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "src/satisfiability/talvex/search_array.h"

#include <cstdint>
#include <span>

namespace vek::algorithms::satisfiability::talvex {

using challenges::satisfiability::Literal;

// The places of one clause laid out in threes. Stepping over a formula's clauses by this type,
// rather than by three indices, lets the compiler scale a clause index within the address.
struct ThreePlaces {
    std::uint32_t variables[3];
};

// `Index` is the width of offsets and clause indices: 32 bits whenever the formula has fewer than
// 2^32 literals (and so fewer clauses), which halves the bytes the search touches; 64 otherwise.
template <class Index>
struct FlatFormula {
    SearchArray<Literal> literals;
    // num_clauses() + 1 entries: clause c is literals[starts[c], starts[c + 1]).
    SearchArray<Index> starts;
    // Whether the variable indices lie in threes instead (see build_indexes): clause c's at
    // [3c, 3c + 3), the third place of a clause of two holding its second variable again, which
    // marks it, since no clause repeats a variable. A clause is then found with no read of its
    // offset; `starts` and clause() no longer describe the array.
    bool in_threes = false;

    std::uint64_t num_clauses() const noexcept { return starts.size() - 1; }

    std::span<const Literal> clause(std::uint64_t index) const noexcept {
        const Index* start = starts.data();
        return {literals.data() + start[index],
                static_cast<std::size_t>(start[index + 1] - start[index])};
    }
    std::span<Literal> clause(std::uint64_t index) noexcept {
        const Index* start = starts.data();
        return {literals.data() + start[index],
                static_cast<std::size_t>(start[index + 1] - start[index])};
    }

    // Once the clause indexes are built, each literal's place holds its variable index instead
    // (see build_indexes): the search needs to know only which variables a clause has.
    std::span<const std::uint32_t> clause_variables(std::uint64_t index) const noexcept {
        if (in_threes) {
            return in_three_places(reinterpret_cast<const ThreePlaces*>(variables()), index);
        }
        return at_offsets(variables(), starts.data(), index);
    }
    // The variables of clause `index` of a formula whose clauses lie at `starts` in `variables`.
    static std::span<const std::uint32_t>
    at_offsets(const std::uint32_t* variables, const Index* starts, std::uint64_t index) noexcept {
        return {variables + starts[index],
                static_cast<std::size_t>(starts[index + 1] - starts[index])};
    }
    // The variables of clause `index` of a formula laid out in threes from `places` on.
    static std::span<const std::uint32_t> in_three_places(const ThreePlaces* places,
                                                          std::uint64_t index) noexcept {
        const std::uint32_t* first = places[index].variables;
        return {first, first[2] == first[1] ? std::size_t{2} : std::size_t{3}};
    }
    // Every clause's variable indices, clause after clause, in the places of its literals.
    const std::uint32_t* variables() const noexcept {
        return reinterpret_cast<const std::uint32_t*>(literals.data());
    }
};

// What decides the layout of a formula's state: its literals and the length of its longest clause.
struct ClauseSizes {
    std::uint64_t literals = 0;
    std::uint64_t longest_clause = 0;
};

// Whether a formula of `num_literals` literals can be held with 32-bit offsets and indices.
constexpr bool fits_32_bits(std::uint64_t num_literals) noexcept {
    return num_literals <= UINT32_MAX;
}

} // namespace vek::algorithms::satisfiability::talvex
