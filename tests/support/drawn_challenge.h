// A challenge drawn by the generator, in the form the loader hands to the module: what tests of
// the real module use where a small fixed challenge is not enough.
#pragma once

#include "challenges/satisfiability/generator.h"
#include "host/loader/module_loader.h"

namespace vek::testing {

inline host::ChallengeData drawn_challenge(const challenges::satisfiability::Seed& seed,
                                           const challenges::satisfiability::Track& track) {
    auto generated = challenges::satisfiability::generate_instance(seed, track);
    host::ChallengeData challenge;
    for (const auto& clause : generated.clauses) {
        challenge.clauses.emplace_back(clause.begin(), clause.end());
    }
    challenge.seed = generated.seed;
    challenge.num_variables = generated.num_variables;
    return challenge;
}

} // namespace vek::testing
