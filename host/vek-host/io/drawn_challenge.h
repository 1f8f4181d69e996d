// A challenge drawn on a track, in the host's flat form: the generator's clauses, drawn as one
// array of literals (see drawn_literals.h) without a list per clause.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/io/flat_challenge.h"

namespace vek::host {

// The track's num_variables must lie in 1..kMaxNumVariables: the generator stops on others.
FlatChallenge draw_challenge(const challenges::satisfiability::Seed& seed,
                             const challenges::satisfiability::Track& track);

// The same draw into `challenge`, in place of what it held, reusing its storage: a batch worker
// that draws every call's challenge into one keeps its pages from call to call, rather than
// taking fresh ones (each a page fault) for every call.
void draw_challenge_into(FlatChallenge& challenge, const challenges::satisfiability::Seed& seed,
                         const challenges::satisfiability::Track& track);

} // namespace vek::host
