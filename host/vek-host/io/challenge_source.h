// Where solve and verify take their challenge from: drawn by the generator from --seed and
// --track, read from a DIMACS file (the positional FILE or --dimacs, with the seed from --seed),
// or read from the JSON structured form (--challenge, which carries its own seed). Files may be
// compressed (gzip, xz, bzip2, zstd, told by their content), and "-" is standard input. With none
// of them, the default: the default track and the default seed; but solve, as the SAT tools do,
// reads a DIMACS formula from standard input when it is a pipe, a socket or a regular file.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/io/formula_input.h"

#include <string>
#include <string_view>

namespace vek::host {

inline constexpr std::string_view kDefaultTrack = "num_variables=10000,clause_ratio=4200";

struct ChallengeOptions {
    std::string seed;
    std::string track;
    std::string dimacs_file;
    // The positional argument: a DIMACS file, as --dimacs.
    std::string formula_file;
    std::string challenge_file;
    // With no formula and no track: standard input, when it is a pipe, a socket or a regular
    // file, holds the formula (a terminal, /dev/null and the like leave the default challenge,
    // drawn with a warning on standard error unless standard input is a terminal).
    bool formula_from_redirected_input = false;
};

struct LoadedChallenge {
    enum class Source { track, dimacs, challenge_file };
    Source source = Source::track;
    // The track text or the file's path.
    std::string detail;
    // For a file: the SHA-256 of its whole decoded text, which pins the formula it held.
    std::string formula_sha256;
    FlatChallenge challenge;
};

// Throws InputError naming the option and what was wrong with it.
LoadedChallenge load_challenge(const ChallengeOptions& options);

// "track", "dimacs", "challenge": the names in JSON output.
std::string_view source_name(LoadedChallenge::Source source) noexcept;

// A clause ratio below 1000 (fewer clauses than variables) is most often a ratio written per
// variable, not in thousandths: clause_ratio=4 gives 0.004 clauses per variable. Warns on
// standard error, naming the option.
void warn_if_ratio_looks_per_variable(std::string_view option,
                                      const challenges::satisfiability::Track& track);

// A track the generator can draw; throws InputError, naming --track.
challenges::satisfiability::Track drawable_track(std::string_view text);

// The --track option's value: a drawable track, with the warning of
// warn_if_ratio_looks_per_variable.
challenges::satisfiability::Track track_option(std::string_view text);

// The seed option's value as parse_seed_argument reads it, the default seed when it was not given;
// throws InputError. A given seed whose bytes 0..7 are all zero draws a warning.
challenges::satisfiability::Seed seed_option(std::string_view option, std::string_view text);

} // namespace vek::host
