#include "host/vek-host/io/drawn_literals.h"

#include "host/vek-host/sys/memory_limit.h"

#include <string>
#include <utility>

namespace vek::host {

namespace sat = challenges::satisfiability;

DrawnLiterals draw_literals(const sat::Seed& seed, const sat::Track& track,
                            std::vector<std::int32_t> storage) {
    // A track the generator refuses stops here in its words, before its clause count is taken.
    sat::check_track(track);
    std::uint64_t clauses = sat::clause_count(track);
    check_memory_limit("--track: drawing a challenge of " + std::to_string(clauses) + " clauses",
                       clauses * kDrawnClauseLength * sizeof(std::int32_t));
    DrawnLiterals drawn{seed, track.num_variables, std::move(storage)};
    // Every entry is drawn, so what the storage held is never read.
    drawn.literals.resize(clauses * kDrawnClauseLength);
    sat::draw_literals_into(seed, track, drawn.literals);
    return drawn;
}

} // namespace vek::host
