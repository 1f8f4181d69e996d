// A challenge drawn by the instance generator (compiled plain into this tool), in the host's
// flat form.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/flat_challenge.h"

namespace vek::host {

// The track's num_variables must lie in 1..kMaxNumVariables: the generator stops on others.
FlatChallenge draw_challenge(const challenges::satisfiability::Seed& seed,
                             const challenges::satisfiability::Track& track);

} // namespace vek::host
