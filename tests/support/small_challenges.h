// The two small challenges that tests of the real module drive it with.
#pragma once

#include "host/loader/module_loader.h"

#include <cstdint>

namespace vek::testing {

// Four variables, four clauses: the search solves it in a few flips.
inline host::ChallengeData satisfiable_challenge(std::uint8_t first_seed_byte = 1) {
    host::ChallengeData challenge;
    challenge.clauses = {{3, -1, -4}, {2, -3}, {1, -4, 3}, {-1, 3, 4}};
    challenge.seed = {first_seed_byte, 2, 3, 4, 5, 6, 7, 8};
    challenge.num_variables = 4;
    return challenge;
}

// n = 2, every assignment breaks a clause: the search spends its whole budget of 70 flips.
inline host::ChallengeData unsatisfiable_challenge() {
    host::ChallengeData challenge;
    challenge.clauses = {{1, 2}, {-1, 2}, {1, -2}, {-1, -2}};
    challenge.seed = {1, 2, 3, 4, 5, 6, 7, 8};
    challenge.num_variables = 2;
    return challenge;
}

} // namespace vek::testing
