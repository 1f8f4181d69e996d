/*
 * Draws a track's clauses into a flat challenge by lending the challenge's own literal storage to
 * the draw and taking it back filled.
 */
#include "host/vek-host/io/drawn_challenge.h"

#include "host/vek-host/io/drawn_literals.h"

#include <utility>

namespace vek::host {

FlatChallenge draw_challenge(const challenges::satisfiability::Seed& seed,
                             const challenges::satisfiability::Track& track) {
    FlatChallenge challenge;
    draw_challenge_into(challenge, seed, track);
    return challenge;
}

void draw_challenge_into(FlatChallenge& challenge, const challenges::satisfiability::Seed& seed,
                         const challenges::satisfiability::Track& track) {
    // Until the last call below, the challenge holds old clause ends over no literals; if the draw
    // throws, it is fit only for refilling.
    DrawnLiterals drawn = draw_literals(seed, track, challenge.release_literals());
    challenge.seed = drawn.seed;
    challenge.num_variables = drawn.num_variables;
    challenge.assign_clauses_of_length(std::move(drawn.literals), kDrawnClauseLength);
}

} // namespace vek::host
