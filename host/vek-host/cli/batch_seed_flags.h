// The seeds of a batch's calls, as batch and sweep take them: --seeds, how many, and
// --first-seed, the seed of the first challenge, from which the batch's seed rule derives the
// others.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

namespace vek::host {

// --seeds is required and at least 1; `seeds_help` says what it counts. --first-seed's help names
// the challenge it seeds (`first_challenge`, "challenge 0"), its default and the seed rule; an
// empty value is refused, and left out `first_seed` stays empty for the default.
void add_batch_seed_options(CLI::App& command, std::uint64_t& seeds, std::string& first_seed,
                            const std::string& seeds_help, const std::string& first_challenge);

} // namespace vek::host
