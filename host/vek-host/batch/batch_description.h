// What a batch was asked to run, as its summary line names it and merge reads it back from the
// summaries of its shards.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/batch/batch_shard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// `seeds` challenges of one track, or `seeds` seeds for each of its files (and then no track).
struct BatchDescription {
    std::string track;
    std::vector<std::string> files;
    std::uint64_t seeds = 0;
    challenges::satisfiability::Seed first_seed{};
    std::uint64_t jobs = 0;
    // What every call was run with: the budget, the hyperparameter text, the --timeout seconds
    // and the --memory-limit bytes, each none when not given (the default memory limit is the
    // machine's, not the batch's).
    std::int64_t fuel_budget = 0;
    std::optional<std::string> hyperparameters;
    std::optional<double> timeout_s;
    std::optional<std::uint64_t> memory_limit;
    // Absent for the whole batch.
    std::optional<BatchShard> shard;
    // The SHA-256 of the module build that ran the calls, and its metering identity: none for a
    // build without the metering, and in a summary written before records named it.
    std::string module_sha256;
    std::optional<std::string> metering_sha256;

    // How many calls the whole batch has: call i is seed i mod seeds of file i / seeds.
    std::uint64_t calls() const noexcept {
        return files.empty() ? seeds : seeds * static_cast<std::uint64_t>(files.size());
    }
    // The seed index of call i.
    std::uint64_t seed_index(std::uint64_t call) const noexcept {
        return files.empty() ? call : call % seeds;
    }
};

} // namespace vek::host
