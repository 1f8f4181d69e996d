// The JSON lines that batch, sweep and merge write, written here so that each names its fields
// alike wherever it is written and in the order its readers have always met them. What other
// parts write into them is theirs: a call's record (run/call_record.h) and a summary's figures
// (batch_tally.h).
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/batch/batch_description.h"
#include "host/vek-host/run/module_options.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// What a call's line names ahead of the call's record: which call of its batch it is and what
// it solved.
struct CallLineHead {
    std::uint64_t index = 0;
    challenges::satisfiability::Seed seed{};
    // The track's text; or, when `file` is not empty, the DIMACS file with the digest of its
    // decoded text, none when the file could not be read.
    std::string track;
    std::string file;
    std::optional<std::string> formula_sha256;
};

// {"index", "seed"}, then {"track"} or {"file", "formula_sha256"} (null when unread), then the
// fields of the call's record.
nlohmann::ordered_json call_line(const CallLineHead& head, const nlohmann::ordered_json& record);

// A sweep's line of a call: {"track"} first, so that every line of its file names its track,
// then the call's line.
nlohmann::ordered_json sweep_call_line(const std::string& track,
                                       const nlohmann::ordered_json& call);

// What a batch's summary names of the batch: {"track"} or {"files"}, {"seeds", "first_seed",
// "seed_rule", "module_sha256"}, {"shard"} for a shard, {"jobs", "fuel_budget"}.
nlohmann::ordered_json batch_identity(const BatchDescription& batch);

// What a sweep's summary of one track names of it: {"track", "seeds", "first_seed",
// "seed_rule", "fuel_budget", "module_sha256"}.
nlohmann::ordered_json sweep_track_identity(const std::string& track, std::uint64_t seeds,
                                            const challenges::satisfiability::Seed& first_seed,
                                            const ModuleOptions& module);

// What a sweep's results depend on, the whole of its header: {"variables", "ratios", "seeds",
// "first_seed", "seed_rule", "fuel_budget", "hyperparameters", "module_sha256"}.
nlohmann::ordered_json sweep_identity(const std::vector<std::uint64_t>& variables,
                                      const std::vector<std::uint32_t>& ratios, std::uint64_t seeds,
                                      const challenges::satisfiability::Seed& first_seed,
                                      const ModuleOptions& module);

// {"summary": summary} and {"sweep": sweep}, the lines of a summary and of a sweep's header.
nlohmann::ordered_json summary_line(nlohmann::ordered_json summary);
nlohmann::ordered_json sweep_header_line(nlohmann::ordered_json sweep);

} // namespace vek::host
