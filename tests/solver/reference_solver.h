// An independent, deliberately plain model of the solver, written from its description with
// standard containers and a hash map for unsat_position. Tests compare the solver with it report
// for report and, through the plain build, move for move.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vek::testing {

using ReferenceClauses = std::vector<std::vector<std::int32_t>>;

struct ReferenceState {
    ReferenceClauses formula;
    std::vector<std::uint8_t> values;
    std::vector<std::vector<std::uint64_t>> pos_occurrences;
    std::vector<std::vector<std::uint64_t>> neg_occurrences;
    std::vector<std::uint64_t> true_count;
    std::vector<std::uint64_t> unsat_list;
    std::unordered_map<std::uint64_t, std::uint64_t> unsat_position;
    std::uint64_t rng_state = 0;

    static ReferenceState build(ReferenceClauses formula, std::vector<std::uint8_t> values,
                                std::uint64_t num_variables, std::uint64_t rng_state);
    std::uint64_t next_draw();
    void flip_step();
};

struct ReferenceIndexError {
    std::uint64_t length;
    std::uint64_t index;
};

struct ReferenceRun {
    std::vector<std::vector<std::uint8_t>> reports;
    std::optional<ReferenceIndexError> index_error;
    std::uint64_t flips = 0;
};

// The whole call: first report, simplification, starting values, indexes, search, second report
// (also after the flip that spends the budget, when that flip satisfied the last clause).
ReferenceRun reference_solve(const ReferenceClauses& clauses, std::uint64_t num_variables,
                             const std::array<std::uint8_t, 32>& seed);

} // namespace vek::testing
