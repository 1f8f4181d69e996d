#include "host/vek-host/batch/record_lines.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/io/seed_hex.h"

namespace vek::host {

using Json = nlohmann::ordered_json;
namespace key = record_key;

namespace {

// {"seeds", "first_seed", "seed_rule"}: the seeds every batch and sweep names.
Json seed_fields(std::uint64_t seeds, const challenges::satisfiability::Seed& first_seed) {
    return {{key::kSeeds, seeds},
            {key::kFirstSeed, seed_hex(first_seed)},
            {key::kSeedRule, kBatchSeedRule}};
}

} // namespace

Json call_line(const CallLineHead& head, const Json& record) {
    Json line = {{key::kIndex, head.index}, {key::kSeed, seed_hex(head.seed)}};
    if (head.file.empty()) {
        line[key::kTrack] = head.track;
    } else {
        line[key::kFile] = head.file;
        line[key::kFormulaSha256] = head.formula_sha256 ? Json(*head.formula_sha256) : Json();
    }
    line.update(record);
    return line;
}

Json sweep_call_line(const std::string& track, const Json& call) {
    Json line = {{key::kTrack, track}};
    line.update(call);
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
    json[key::kModuleSha256] = batch.module_sha256;
    if (batch.shard) {
        json[key::kShard] = batch.shard->text();
    }
    json[key::kJobs] = batch.jobs;
    json[key::kFuelBudget] = batch.fuel_budget;
    return json;
}

Json sweep_track_identity(const std::string& track, std::uint64_t seeds,
                          const challenges::satisfiability::Seed& first_seed,
                          const ModuleOptions& module) {
    Json json = {{key::kTrack, track}};
    json.update(seed_fields(seeds, first_seed));
    json[key::kFuelBudget] = module.fuel;
    json[key::kModuleSha256] = module.module_sha256;
    return json;
}

Json sweep_identity(const std::vector<std::uint64_t>& variables,
                    const std::vector<std::uint32_t>& ratios, std::uint64_t seeds,
                    const challenges::satisfiability::Seed& first_seed,
                    const ModuleOptions& module) {
    Json json = {{key::kVariables, variables}, {key::kRatios, ratios}};
    json.update(seed_fields(seeds, first_seed));
    json[key::kFuelBudget] = module.fuel;
    json[key::kHyperparameters] = module.hyperparameters ? Json(*module.hyperparameters) : Json();
    json[key::kModuleSha256] = module.module_sha256;
    return json;
}

Json summary_line(Json summary) {
    return {{key::kSummary, std::move(summary)}};
}

Json sweep_header_line(Json sweep) {
    return {{key::kSweep, std::move(sweep)}};
}

} // namespace vek::host
