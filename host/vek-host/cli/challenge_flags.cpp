/*
 * Binds the five ways of naming a challenge to the fields of one options object and tells the
 * parser which of them may not meet on one line. The parse fills the fields after this code has
 * returned, so the object must outlive it. A forbidden pair ends in a parse error, before the
 * command's work starts.
 */
#include "host/vek-host/cli/challenge_flags.h"

#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/seed_hex.h"

#include <string>

namespace vek::host {

void add_challenge_options(CLI::App& command, ChallengeOptions& options) {
    CLI::Option* seed = command
                            .add_option("--seed", options.seed,
                                        "Challenge seed: " + std::string(kSeedArgumentForms) +
                                            " (default: " + std::string(kDefaultSeedText) + ")")
                            ->check(non_empty_value());
    CLI::Option* track = command
                             .add_option("--track", options.track,
                                         "Draw the challenge on this track, e.g. " +
                                             std::string(kDefaultTrack) + " (the default)")
                             ->check(non_empty_value());
    CLI::Option* dimacs = command
                              .add_option("--dimacs", options.dimacs_file,
                                          "Read the challenge from a DIMACS CNF file")
                              ->check(non_empty_path());
    CLI::Option* challenge = command
                                 .add_option("--challenge", options.challenge_file,
                                             "Read the challenge (seed included) from its JSON "
                                             "form, as 'generate --format json' "
                                             "writes it")
                                 ->check(non_empty_path());
    CLI::Option* formula = command
                               .add_option("FILE", options.formula_file,
                                           "DIMACS CNF file, plain or compressed (gzip, xz, bzip2, "
                                           "zstd); - reads standard input")
                               ->check(non_empty_path());
    // CLI11 records an exclusion on both options, so each pair is stated once, whichever order the
    // user types them in.
    dimacs->excludes(track);
    formula->excludes(track)->excludes(dimacs);
    // The JSON form carries its own seed, so --challenge refuses --seed as well. A DIMACS file,
    // given by --dimacs or as FILE, may still be combined with --seed.
    challenge->excludes(track)->excludes(dimacs)->excludes(seed)->excludes(formula);
}

} // namespace vek::host
