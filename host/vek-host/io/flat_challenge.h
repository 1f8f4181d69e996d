// A challenge as the host holds it: every literal in one contiguous array with the end offset of
// each clause, which keeps millions of clauses in two allocations and makes checking an
// assignment a linear scan. FlatChallengeRecord lends it to the module in the boundary layout.
#pragma once

#include "challenges/satisfiability/challenge.h"

#include <talvex/module.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vek::host {

class FlatChallenge {
public:
    challenges::satisfiability::Seed seed{};
    std::uint64_t num_variables = 0;

    std::size_t num_clauses() const noexcept { return clause_ends_.size(); }
    // Inline: checking an assignment and describing the challenge take every clause in turn.
    std::span<const std::int32_t> clause(std::size_t index) const noexcept {
        std::size_t begin = index == 0 ? 0 : clause_ends_[index - 1];
        return std::span<const std::int32_t>(literals_).subspan(begin, clause_ends_[index] - begin);
    }
    std::span<const std::int32_t> literals() const noexcept { return literals_; }
    // Where each clause ends in literals(), in order.
    std::span<const std::size_t> clause_ends() const noexcept { return clause_ends_; }
    // The bytes its storage holds, counted by capacity: what the process really keeps.
    std::uint64_t held_bytes() const noexcept {
        return literals_.capacity() * sizeof(std::int32_t) +
               clause_ends_.capacity() * sizeof(std::size_t);
    }

    // Appends literals to the clause being built; end_clause closes it (possibly empty).
    void push_literal(std::int32_t literal) { literals_.push_back(literal); }
    void end_clause() { clause_ends_.push_back(literals_.size()); }
    void add_clause(std::span<const std::int32_t> clause);
    // Literals pushed since the last end_clause.
    std::size_t open_clause_length() const noexcept;

    void reserve(std::size_t clauses, std::size_t literals);
    // Takes copies of `literals` as its clauses, clause i ending where ends[i] says, in place of
    // what it held; its storage is reused. False, and no clauses held, when the ends do not mark
    // out the literals in order (none below the one before it, the last at their count).
    bool assign_clauses(std::span<const std::int32_t> literals, std::span<const std::size_t> ends);
    // Takes the literals out, storage and all, for the next challenge to be drawn into and
    // handed back through assign_clauses_of_length; until then the challenge must not be read.
    std::vector<std::int32_t> release_literals() noexcept;
    // Takes `literals` as its clauses, `length` literals each, in place of what it held: the
    // literals are moved, not copied. `length` must divide their count and be nonzero. Clause
    // ends already right are not written again: a process that forks after each challenge (a
    // batch worker) then touches none of their pages for the next of the same shape.
    void assign_clauses_of_length(std::vector<std::int32_t> literals, std::size_t length);

    friend bool operator==(const FlatChallenge&, const FlatChallenge&) = default;

private:
    std::vector<std::int32_t> literals_;
    std::vector<std::size_t> clause_ends_;
};

// The boundary record of a FlatChallenge, pointing into it: the challenge must outlive the
// record. Empty lists carry an aligned non-null address, as the module's own lists do.
class FlatChallengeRecord {
public:
    FlatChallengeRecord() = default;
    explicit FlatChallengeRecord(const FlatChallenge& challenge) { describe(challenge); }
    const TalvexChallenge& get() const noexcept { return record_; }
    // The bytes its storage holds, counted by capacity.
    std::uint64_t held_bytes() const noexcept { return clauses_.capacity() * sizeof(TalvexClause); }
    // Sizes its storage for `challenge` as describe does, without describing it, for a process
    // that needs only the bytes the record would hold: held_bytes() is then what it would be after
    // describe(challenge). get() is then no record to lend until the next describe.
    void size_for(const FlatChallenge& challenge);

    // Makes this the record of `challenge`, reusing its storage and writing only the entries
    // that change: a process that forks after each call then touches none of the record's pages
    // again when the next challenge has the same clause lengths at the same addresses (the
    // challenges of a track, drawn one after another).
    void describe(const FlatChallenge& challenge);

private:
    std::vector<TalvexClause> clauses_;
    TalvexChallenge record_{};
};

} // namespace vek::host
