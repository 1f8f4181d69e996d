/*
 * Fills a challenge's literal array and clause ends, and describes the result in the module's
 * record. Clauses come one at a time, as copied arrays whose ends are checked, or as a moved array
 * cut at equal lengths. The record holds addresses into the challenge's array, so it must be
 * described again once the literals change or move.
 */
#include "host/vek-host/io/flat_challenge.h"

#include <cstring>
#include <utility>

namespace vek::host {
namespace {

// An empty vector's data() may be null; the type's alignment then serves as a non-null address,
// which must not be read through.
template <class T>
const T* address_or_dangling(const T* address) noexcept {
    return address != nullptr ? address : reinterpret_cast<const T*>(alignof(T));
}

bool same_clause(const TalvexClause& a, const TalvexClause& b) noexcept {
    return a.capacity == b.capacity && a.literals == b.literals && a.length == b.length;
}

// Whether each end is at least the one before it (the first at least 0) and the last is `count`.
bool ends_mark_out(std::span<const std::size_t> ends, std::size_t count) noexcept {
    // With count 5, ends 2, 2, 5 pass and give an empty second clause; 2, 1, 5 fail at the 1, and
    // 2, 4 fail at the return. No ends at all pass only for count 0.
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        if (end < begin || end > count) {
            return false;
        }
        begin = end;
    }
    return begin == count;
}

} // namespace

void FlatChallenge::add_clause(std::span<const std::int32_t> clause) {
    // Literals already pushed but not yet closed become the front of this clause.
    literals_.insert(literals_.end(), clause.begin(), clause.end());
    end_clause();
}

std::size_t FlatChallenge::open_clause_length() const noexcept {
    return literals_.size() - (clause_ends_.empty() ? 0 : clause_ends_.back());
}

void FlatChallenge::reserve(std::size_t clauses, std::size_t literals) {
    clause_ends_.reserve(clauses);
    literals_.reserve(literals);
}

bool FlatChallenge::assign_clauses(std::span<const std::int32_t> literals,
                                   std::span<const std::size_t> ends) {
    // Checked in its own copy: what it copied from may be another process's memory.
    literals_.assign(literals.begin(), literals.end());
    clause_ends_.assign(ends.begin(), ends.end());
    if (!ends_mark_out(clause_ends_, literals_.size())) {
        literals_.clear();
        clause_ends_.clear();
        return false;
    }
    return true;
}

std::vector<std::int32_t> FlatChallenge::release_literals() noexcept {
    return std::exchange(literals_, {});
}

void FlatChallenge::assign_clauses_of_length(std::vector<std::int32_t> literals,
                                             std::size_t length) {
    literals_ = std::move(literals);
    // Resizing keeps the earlier ends and adds zeros: going from 6 to 9 literals at length 3, the
    // loop finds 3 and 6 in place and writes only 9.
    clause_ends_.resize(literals_.size() / length);
    std::size_t end = 0;
    for (std::size_t& clause_end : clause_ends_) {
        end += length;
        if (clause_end != end) {
            clause_end = end;
        }
    }
}

void FlatChallengeRecord::size_for(const FlatChallenge& challenge) {
    clauses_.resize(challenge.num_clauses());
    // Cleared because the resize may have moved the entries the record pointed to.
    record_ = {};
}

void FlatChallengeRecord::describe(const FlatChallenge& challenge) {
    clauses_.resize(challenge.num_clauses());
    std::span<const std::size_t> ends = challenge.clause_ends();
    const std::int32_t* literals = challenge.literals().data();
    std::size_t begin = 0;
    for (std::size_t i = 0; i < clauses_.size(); ++i) {
        std::size_t length = ends[i] - begin;
        TalvexClause entry{length, address_or_dangling(literals + begin), length};
        if (!same_clause(clauses_[i], entry)) {
            clauses_[i] = entry;
        }
        begin = ends[i];
    }
    record_.clauses_capacity = clauses_.size();
    record_.clauses = address_or_dangling(clauses_.data());
    record_.num_clauses = clauses_.size();
    std::memcpy(record_.seed, challenge.seed.data(), challenge.seed.size());
    record_.num_variables = challenge.num_variables;
}

} // namespace vek::host
