// The outputs of a batch's shards checked together, before merge puts them together: all of one
// batch, and every shard of it exactly once, so that the merged summary covers exactly the
// batch's seeds, each once.
#pragma once

#include "host/vek-host/batch/shard_reader.h"

#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// The first thing in which `found` describes its calls otherwise than `expected`: its build,
// track, files, seeds, first seed, budget, hyperparameter text, timeout or memory limit, each
// named ("first seed") and shown as a refusal shows it ("none" for a setting not given).
struct BatchDifference {
    std::string what;
    std::string found;
    std::string expected;
};
std::optional<BatchDifference> batch_difference(const BatchDescription& expected,
                                                const BatchDescription& found);

// Shards of one batch agree on what the batch is, and on how many shards it has: an InputError
// naming the first thing `other` has otherwise than `first`.
void check_same_batch(const ShardOutput& first, const ShardOutput& other);

// Every shard 0..N-1 exactly once: an InputError naming a shard given twice, or those missing.
void check_shards_cover(const std::vector<ShardOutput>& outputs);

} // namespace vek::host
