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

// `Index` is the width of offsets and clause indices: 32 bits whenever the formula has fewer than
// 2^32 literals (and so fewer clauses), which halves the bytes the search touches; 64 otherwise.
template <class Index>
struct FlatFormula {
    SearchArray<Literal> literals;
    // num_clauses() + 1 entries: clause c is literals[starts[c], starts[c + 1]).
    SearchArray<Index> starts;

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
        std::span<const Literal> literals_of_clause = clause(index);
        return {reinterpret_cast<const std::uint32_t*>(literals_of_clause.data()),
                literals_of_clause.size()};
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
