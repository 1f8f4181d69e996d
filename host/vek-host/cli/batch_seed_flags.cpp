/*
 * Declares the two seed options of a batch on a parser command. Both are bound to the caller's
 * variables, which the parse fills later, so those variables must outlive it.
 */
#include "host/vek-host/cli/batch_seed_flags.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/seed_hex.h"

#include <limits>

namespace vek::host {

void add_batch_seed_options(CLI::App& command, std::uint64_t& seeds, std::string& first_seed,
                            const std::string& seeds_help, const std::string& first_challenge) {
    // The upper bound is the type's own maximum, so in effect this range only refuses 0.
    command.add_option("--seeds", seeds, seeds_help)
        ->required()
        ->check(CLI::Range(std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()));
    command
        .add_option("--first-seed", first_seed,
                    "Seed of " + first_challenge + ": " + std::string(kSeedArgumentForms) +
                        " (default: " + std::string(kDefaultSeedText) + "); " +
                        std::string(kBatchSeedRule))
        ->check(non_empty_value());
}

} // namespace vek::host
