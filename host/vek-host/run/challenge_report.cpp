/*
 * Shows where a loaded challenge came from and how large it is, as labelled lines or as a JSON
 * object. Both forms write the seed through seed_hex, so one can be matched with the other.
 */
#include "host/vek-host/run/challenge_report.h"

#include "host/vek-host/io/seed_hex.h"

namespace vek::host {

void print_challenge(LabelledLines& lines, const LoadedChallenge& loaded) {
    std::string seed = seed_hex(loaded.challenge.seed);
    // There is no default: a new source needs its own case, or the origin line is left out.
    switch (loaded.source) {
    case LoadedChallenge::Source::track:
        lines.line("challenge", "drawn on track " + loaded.detail + " from seed " + seed);
        break;
    case LoadedChallenge::Source::dimacs:
        lines.line("challenge", "DIMACS file " + loaded.detail + ", seed " + seed);
        break;
    case LoadedChallenge::Source::challenge_file:
        lines.line("challenge", "challenge file " + loaded.detail + ", seed " + seed);
        break;
    }
    lines.line("", count_of(loaded.challenge.num_variables, "variable", "variables") + ", " +
                       count_of(loaded.challenge.num_clauses(), "clause", "clauses"));
}

nlohmann::ordered_json challenge_json(const LoadedChallenge& loaded) {
    nlohmann::ordered_json json = {{"source", source_name(loaded.source)}};
    // An ordered_json keeps the order of insertion, so the order of these assignments is the order
    // of the output. The digest is added only for the sources that are files.
    json[loaded.source == LoadedChallenge::Source::track ? "track" : "file"] = loaded.detail;
    if (loaded.source != LoadedChallenge::Source::track) {
        json["formula_sha256"] = loaded.formula_sha256;
    }
    json["seed"] = seed_hex(loaded.challenge.seed);
    json["num_variables"] = loaded.challenge.num_variables;
    json["num_clauses"] = loaded.challenge.num_clauses();
    return json;
}

} // namespace vek::host
