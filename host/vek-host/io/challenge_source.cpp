#include "host/vek-host/io/challenge_source.h"

#include "challenges/satisfiability/generator.h"
#include "challenges/satisfiability/track_text.h"
#include "host/vek-host/io/challenge_json_reader.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/io/drawn_literals.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <talvex/module.h>

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace vek::host {
namespace {

namespace sat = challenges::satisfiability;

// The DIMACS file named either way, or standard input taken for it; which option named it, for
// messages. Empty when the challenge is drawn.
std::pair<std::string, std::string_view> dimacs_path(const ChallengeOptions& options) {
    if (!options.formula_file.empty()) {
        return {options.formula_file, ""};
    }
    if (options.dimacs_file.empty() && options.track.empty() &&
        options.formula_from_redirected_input && standard_input_redirected()) {
        return {"-", ""};
    }
    return {options.dimacs_file, "--dimacs"};
}

// What the tool holds for each clause of a drawn challenge: its three literals, its end, and its
// entry in the boundary record that the module's process reads.
constexpr std::uint64_t kDrawnBytesPerClause =
    kDrawnClauseLength * sizeof(std::int32_t) + sizeof(std::size_t) + sizeof(TalvexClause);

// A script whose formula variable is empty, run where standard input is /dev/null (a scheduler's
// job, say), would otherwise solve the default challenge as quietly as if it had been asked to.
// A terminal is where that challenge is asked for by naming nothing.
void warn_if_default_challenge_unasked(const ChallengeOptions& options) {
    if (options.formula_from_redirected_input && options.track.empty() &&
        ::isatty(STDIN_FILENO) != 1) {
        std::fprintf(stderr,
                     "vek-host: warning: no formula given (FILE, --dimacs, --challenge or "
                     "--track), and standard input is neither a terminal nor a pipe or a file "
                     "that could hold one: solving the default challenge, track %.*s\n",
                     static_cast<int>(kDefaultTrack.size()), kDefaultTrack.data());
    }
}

} // namespace

void warn_if_ratio_looks_per_variable(std::string_view option, const sat::Track& track) {
    if (track.clause_ratio > 0 && track.clause_ratio < 1000) {
        std::fprintf(stderr,
                     "vek-host: warning: %.*s: clause_ratio is in thousandths: clause_ratio=%u "
                     "means %g clauses per variable (%u per variable is clause_ratio=%llu)\n",
                     static_cast<int>(option.size()), option.data(), track.clause_ratio,
                     track.clause_ratio / 1000.0, track.clause_ratio,
                     static_cast<unsigned long long>(track.clause_ratio) * 1000);
    }
}

sat::Track drawable_track(std::string_view text) {
    sat::Track track;
    try {
        track = sat::parse_track_text(text);
    } catch (const sat::TrackTextError& error) {
        throw InputError(std::string("--track: ") + error.what());
    }
    if (track.num_variables < 1 || track.num_variables > sat::kMaxNumVariables) {
        throw InputError("--track: num_variables must lie in 1.." +
                         std::to_string(sat::kMaxNumVariables) + ", but is " +
                         std::to_string(track.num_variables));
    }
    // Below 2^54 clauses for any track (n < 2^31, ratio < 2^32): the product fits in 64 bits.
    std::uint64_t clauses = sat::clause_count(track);
    check_memory_limit("--track: drawing a challenge of " + std::to_string(clauses) + " clauses",
                       clauses * kDrawnBytesPerClause);
    return track;
}

sat::Track track_option(std::string_view text) {
    sat::Track track = drawable_track(text);
    warn_if_ratio_looks_per_variable("--track", track);
    return track;
}

sat::Seed seed_option(std::string_view option, std::string_view text) {
    if (text.empty()) {
        return kDefaultSeed;
    }
    sat::Seed seed;
    try {
        seed = parse_seed_argument(text);
    } catch (const std::invalid_argument& error) {
        throw InputError(std::string(option) + ": " + error.what());
    }
    warn_if_seed_stalls_solver(option, seed);
    return seed;
}

LoadedChallenge load_challenge(const ChallengeOptions& options) {
    LoadedChallenge loaded;
    if (!options.challenge_file.empty()) {
        loaded.source = LoadedChallenge::Source::challenge_file;
        FormulaInput input(options.challenge_file, "--challenge", decoded_text_bound());
        loaded.detail = input.name();
        loaded.challenge = read_challenge_json(input.text(), input.name());
        loaded.formula_sha256 = input.decoded_sha256();
        warn_if_seed_stalls_solver("--challenge", loaded.challenge.seed);
        return loaded;
    }
    sat::Seed seed = seed_option("--seed", options.seed);
    if (auto [path, option] = dimacs_path(options); !path.empty()) {
        loaded.source = LoadedChallenge::Source::dimacs;
        FormulaInput input(path, option, decoded_text_bound());
        loaded.detail = input.name();
        loaded.challenge = read_dimacs(input.text(), input.name());
        loaded.formula_sha256 = input.decoded_sha256();
        loaded.challenge.seed = seed;
        return loaded;
    }
    warn_if_default_challenge_unasked(options);
    loaded.source = LoadedChallenge::Source::track;
    loaded.detail = options.track.empty() ? std::string(kDefaultTrack) : options.track;
    loaded.challenge = draw_challenge(seed, track_option(loaded.detail));
    return loaded;
}

std::string_view source_name(LoadedChallenge::Source source) noexcept {
    switch (source) {
    case LoadedChallenge::Source::track:
        return "track";
    case LoadedChallenge::Source::dimacs:
        return "dimacs";
    case LoadedChallenge::Source::challenge_file:
        return "challenge";
    }
    return "track";
}

} // namespace vek::host
