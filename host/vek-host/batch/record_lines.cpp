/*
 * Builds the lines as ordered JSON objects, whose keys are written in the order they are first
 * set, so the order of the statements here is the order of the fields in the output. Helpers make
 * the groups of fields that several lines share, and update() merges them in at their place. The
 * identity functions return bare objects without a record head; summary_line and sweep_header_line
 * wrap a finished object under its key and put the head in front.
 */
#include "host/vek-host/batch/record_lines.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/record_format.h"

namespace vek::host {

using Json = nlohmann::ordered_json;
namespace key = record_key;

namespace {

// An absent value is written as null rather than left out, so its key is there either way.
template <class T>
Json value_or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

// {"seeds", "first_seed", "seed_rule"}: the seeds every batch and sweep names.
Json seed_fields(std::uint64_t seeds, const challenges::satisfiability::Seed& first_seed) {
    return {{key::kSeeds, seeds},
            {key::kFirstSeed, seed_hex(first_seed)},
            {key::kSeedRule, kBatchSeedRule}};
}

// {"module_sha256", "metering_sha256"}: the build a sweep names.
Json build_fields(const ModuleOptions& module) {
    return {{key::kModuleSha256, module.module_sha256},
            {key::kMeteringSha256, value_or_null(module.metering_sha256)}};
}

// {"shard": "I/N"} for one shard; nothing for the whole.
void add_shard(Json& json, const std::optional<BatchShard>& shard) {
    // Unlike the optional values written as null, the shard's key is left out when there is none;
    // a reader tests for the key itself.
    if (shard) {
        json[key::kShard] = shard->text();
    }
}

Json module_settings(const ModuleOptions& module) {
    return call_settings(module.fuel, module.hyperparameters, module.timeout_seconds,
                         explicit_memory_limit(module));
}

} // namespace

Json call_line(const CallLineHead& head, const ModuleOptions& module, const Json& record) {
    Json line = record_head(kCallRecord);
    line[key::kIndex] = head.index;
    line[key::kSeed] = seed_hex(head.seed);
    // An empty file name chooses the track form, so a call of a file must set head.file even when
    // the file could not be read.
    if (head.file.empty()) {
        line[key::kTrack] = head.track;
        line[key::kClauseRatio] = head.clause_ratio;
    } else {
        line[key::kFile] = head.file;
        line[key::kFormulaSha256] = value_or_null(head.formula_sha256);
    }
    line[key::kNumVariables] = head.size ? Json(head.size->num_variables) : Json();
    line[key::kNumClauses] = head.size ? Json(head.size->num_clauses) : Json();
    line.update(build_json(module));
    // Merged last: were a key in both, the record's value would replace the earlier one and keep
    // the earlier place.
    line.update(record);
    return line;
}

Json batch_identity(const BatchDescription& batch) {
    Json json;
    if (batch.files.empty()) {
        json[key::kTrack] = batch.track;
    } else {
        json[key::kFiles] = batch.files;
    }
    json.update(seed_fields(batch.seeds, batch.first_seed));
    // The same two keys as build_fields writes, taken here from a BatchDescription instead of
    // ModuleOptions.
    json[key::kModuleSha256] = batch.module_sha256;
    json[key::kMeteringSha256] = value_or_null(batch.metering_sha256);
    add_shard(json, batch.shard);
    json[key::kJobs] = batch.jobs;
    json.update(call_settings(batch.fuel_budget, batch.hyperparameters, batch.timeout_s,
                              batch.memory_limit));
    return json;
}

Json sweep_track_identity(const std::string& track, std::uint64_t seeds,
                          const challenges::satisfiability::Seed& first_seed,
                          const ModuleOptions& module, const std::optional<BatchShard>& shard) {
    // The double braces make an object of one key: the JSON library reads a list of pairs that
    // each begin with a string as an object.
    Json json = {{key::kTrack, track}};
    json.update(seed_fields(seeds, first_seed));
    json.update(module_settings(module));
    json.update(build_fields(module));
    add_shard(json, shard);
    return json;
}

Json sweep_identity(const std::vector<std::uint64_t>& variables,
                    const std::vector<std::uint32_t>& ratios, std::uint64_t seeds,
                    const challenges::satisfiability::Seed& first_seed, const ModuleOptions& module,
                    const std::optional<BatchShard>& shard) {
    Json json = {{key::kVariables, variables}, {key::kRatios, ratios}};
    json.update(seed_fields(seeds, first_seed));
    json.update(module_settings(module));
    json.update(build_fields(module));
    add_shard(json, shard);
    return json;
}

Json call_settings(std::int64_t fuel_budget, const std::optional<std::string>& hyperparameters,
                   const std::optional<double>& timeout_s,
                   const std::optional<std::uint64_t>& memory_limit) {
    // The budget goes through wide_figure, and read_call_settings takes it back with figure(); the
    // two must change together.
    return {{key::kFuelBudget, wide_figure(fuel_budget)},
            {key::kHyperparameters, value_or_null(hyperparameters)},
            {key::kTimeoutS, value_or_null(timeout_s)},
            {key::kMemoryLimit, value_or_null(memory_limit)}};
}

Json summary_line(Json summary) {
    Json line = record_head(kSummaryRecord);
    line[key::kSummary] = std::move(summary);
    return line;
}

Json sweep_header_line(Json sweep) {
    Json line = record_head(kSweepRecord);
    line[key::kSweep] = std::move(sweep);
    return line;
}

} // namespace vek::host
