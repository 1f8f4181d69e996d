// Keeps a challenge that a reader builds from outside input within the memory limit. The readers
// call `check` (or, literal by literal, the narrower checks) after every literal and every
// clause; it costs two compares (one) until the challenge has grown by an eighth since the last
// real check, which counts the storage the challenge holds once its arrays have doubled again
// (the growth a vector makes), against the limit.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/sys/memory_limit.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vek::host {

class ChallengeGrowthLimit {
public:
    explicit ChallengeGrowthLimit(std::string what) : what_(std::move(what)) {}

    void check(const FlatChallenge& challenge) {
        if (challenge.literals().size() < next_literals_ &&
            challenge.num_clauses() < next_clauses_) {
            return;
        }
        check_now(challenge);
    }

    // For a reader that checks after every literal and every clause it adds: each check leaves
    // both counts below their marks, so after a literal only the literal count needs comparing,
    // and after a clause only the clause count. One compare each.
    void check_after_literal(const FlatChallenge& challenge) {
        if (challenge.literals().size() >= next_literals_) {
            check_now(challenge);
        }
    }
    void check_after_clause(const FlatChallenge& challenge) {
        if (challenge.num_clauses() >= next_clauses_) {
            check_now(challenge);
        }
    }

    // What `clauses` clauses of `literals` literals in all hold once their arrays have doubled.
    static std::uint64_t bytes_after_doubling(std::uint64_t literals, std::uint64_t clauses) {
        return 2 * (literals * sizeof(std::int32_t) + clauses * sizeof(std::size_t));
    }

private:
    static constexpr std::uint64_t kStep = 4096;

    // Counts the storage against the limit and sets the next marks above the counts.
    void check_now(const FlatChallenge& challenge) {
        std::uint64_t literals = challenge.literals().size();
        std::uint64_t clauses = challenge.num_clauses();
        check_memory_limit(what_, bytes_after_doubling(literals, clauses));
        next_literals_ = literals + std::max<std::uint64_t>(literals / 8, kStep);
        next_clauses_ = clauses + std::max<std::uint64_t>(clauses / 8, kStep);
    }

    std::string what_;
    std::uint64_t next_literals_ = 0;
    std::uint64_t next_clauses_ = 0;
};

} // namespace vek::host
