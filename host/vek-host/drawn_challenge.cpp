/*
 * Runs the instance generator for a seed and a track, then copies the drawn seed, variable count
 * and clauses, in order, into a FlatChallenge.
 */
#include "host/vek-host/drawn_challenge.h"

#include "challenges/satisfiability/generator.h"

namespace vek::host {

FlatChallenge draw_challenge(const challenges::satisfiability::Seed& seed,
                             const challenges::satisfiability::Track& track) {
    challenges::satisfiability::Challenge drawn =
        challenges::satisfiability::generate_instance(seed, track);
    FlatChallenge challenge;
    challenge.seed = drawn.seed;
    challenge.num_variables = drawn.num_variables;
    // The clause lengths are summed first so that reserve gets the exact number of literals.
    std::size_t literals = 0;
    for (const auto& clause : drawn.clauses) {
        literals += clause.size();
    }
    challenge.reserve(drawn.clauses.size(), literals);
    for (const auto& clause : drawn.clauses) {
        challenge.add_clause(clause.span());
    }
    return challenge;
}

} // namespace vek::host
