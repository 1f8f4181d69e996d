// The generator's draw of a track as one flat array, three literals per clause: its own flat
// draw (draw_literals_into), the clauses generate_instance draws in their order, without a list
// per clause. It holds 12 bytes per clause, a third of what the generator's own record holds, so
// that `generate` writes a large challenge holding less than the text it writes.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "challenges/satisfiability/generator.h"

#include <cstdint>
#include <vector>

namespace vek::host {

inline constexpr std::size_t kDrawnClauseLength = challenges::satisfiability::kLiteralsPerClause;

struct DrawnLiterals {
    challenges::satisfiability::Seed seed{};
    std::uint64_t num_variables = 0;
    // Clause i is literals[3i], literals[3i + 1], literals[3i + 2].
    std::vector<std::int32_t> literals;

    std::uint64_t num_clauses() const noexcept { return literals.size() / kDrawnClauseLength; }
};

// A track whose num_variables lies outside 1..kMaxNumVariables ends in the generator's own
// unrecoverable error; literals beyond the memory limit are an InputError. The literals are drawn
// into `storage`, whatever it held: a caller that draws one challenge after another hands back
// the last one's vector and so keeps its memory rather than take fresh pages each time.
DrawnLiterals draw_literals(const challenges::satisfiability::Seed& seed,
                            const challenges::satisfiability::Track& track,
                            std::vector<std::int32_t> storage = {});

} // namespace vek::host
