// The JSON lines that batch, sweep and merge write, written here so that each names its fields
// alike wherever it is written and in one order. Every line begins with its record head (see
// run/record_format.h). What other parts write into them is theirs: a call's record
// (run/call_record.h) and a summary's figures (batch_tally.h).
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
    // The track's text and its clause ratio in thousandths; or, when `file` is not empty, the
    // DIMACS file with the digest of its decoded text, none when the file could not be read.
    std::string track;
    std::uint32_t clause_ratio = 0;
    std::string file;
    std::optional<std::string> formula_sha256;
    // The challenge's size; none when the file could not be read.
    struct Size {
        std::uint64_t num_variables = 0;
        std::uint64_t num_clauses = 0;
    };
    std::optional<Size> size;
};

// The line of one call of a batch or a sweep: {"record": "call", "schema_version", "index",
// "seed"}, then {"track", "clause_ratio"} or {"file", "formula_sha256"} (null when unread), then
// {"num_variables", "num_clauses"} (null when unread), then what the call was run with:
// {"module_sha256", "metering_sha256", "hyperparameters", "timeout_s", "memory_limit"}
// (build_json; its budget is the record's), then the fields of the call's record.
nlohmann::ordered_json call_line(const CallLineHead& head, const ModuleOptions& module,
                                 const nlohmann::ordered_json& record);

// What a batch's summary names of the batch: {"track"} or {"files"}, {"seeds", "first_seed",
// "seed_rule", "module_sha256", "metering_sha256"}, {"shard"} for a shard, {"jobs"}, then its
// call settings.
nlohmann::ordered_json batch_identity(const BatchDescription& batch);

// What a sweep's summary of one track names of it: {"track", "seeds", "first_seed",
// "seed_rule"}, the call settings, {"module_sha256", "metering_sha256"}, and {"shard"} for a
// sweep of one shard.
nlohmann::ordered_json sweep_track_identity(const std::string& track, std::uint64_t seeds,
                                            const challenges::satisfiability::Seed& first_seed,
                                            const ModuleOptions& module,
                                            const std::optional<BatchShard>& shard);

// What a sweep's results depend on, the whole of its header: {"variables", "ratios", "seeds",
// "first_seed", "seed_rule"}, the call settings, {"module_sha256", "metering_sha256"}, and
// {"shard"} for a sweep of one shard.
nlohmann::ordered_json sweep_identity(const std::vector<std::uint64_t>& variables,
                                      const std::vector<std::uint32_t>& ratios, std::uint64_t seeds,
                                      const challenges::satisfiability::Seed& first_seed,
                                      const ModuleOptions& module,
                                      const std::optional<BatchShard>& shard);

// What every call of a batch or sweep was run with, as its summaries and a sweep's header name
// it: {"fuel_budget" (a 64-bit figure's string), "hyperparameters" (the text or null),
// "timeout_s" (the --timeout seconds, or null), "memory_limit" (the --memory-limit bytes when it
// was given, or null)}.
nlohmann::ordered_json call_settings(std::int64_t fuel_budget,
                                     const std::optional<std::string>& hyperparameters,
                                     const std::optional<double>& timeout_s,
                                     const std::optional<std::uint64_t>& memory_limit);

// The lines of a summary and of a sweep's header: their record head, then {"summary": summary}
// or {"sweep": sweep}.
nlohmann::ordered_json summary_line(nlohmann::ordered_json summary);
nlohmann::ordered_json sweep_header_line(nlohmann::ordered_json sweep);

} // namespace vek::host
