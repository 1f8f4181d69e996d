/*
 * Refuses a challenge before the call when the memory limit cannot hold both what is lent to the
 * module and the least its solver needs.
 */
#include "host/vek-host/run/module_memory_floor.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <string>

namespace vek::host {

void check_module_memory_floor(const FlatChallenge& challenge) {
    std::uint64_t floor = module_memory_floor(challenge.num_variables);
    std::uint64_t lent = challenge.held_bytes() + challenge.num_clauses() * sizeof(TalvexClause);
    std::uint64_t limit = memory_limit();
    // The floor is compared first so that the unsigned limit - floor cannot wrap. For 99 variables
    // the floor is 1300: under a limit of 2000, 700 lent bytes pass and 701 are refused.
    if (floor > limit || lent > limit - floor) {
        throw OutOfMemoryError(
            "the module needs at least " + std::to_string(floor) + " bytes for a challenge of " +
            std::to_string(challenge.num_variables) + " variables (" +
            std::to_string(kModuleBytesPerVariable) +
            " per variable), and the challenge it is lent holds " + std::to_string(lent) +
            ": together beyond the memory limit of " + std::to_string(limit) +
            " bytes (--memory-limit); the module was not called");
    }
}

} // namespace vek::host
