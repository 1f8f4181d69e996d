// The outputs of a batch's shards checked together, before merge puts them together: all of one
// batch, and every shard of it exactly once, so that the merged summary covers exactly the
// batch's seeds, each once.
#pragma once

#include "host/vek-host/batch/shard_reader.h"

#include <vector>

namespace vek::host {

// Shards of one batch agree on what the batch is, and on how many shards it has: an InputError
// naming the first thing `other` has otherwise than `first`.
void check_same_batch(const ShardOutput& first, const ShardOutput& other);

// Every shard 0..N-1 exactly once: an InputError naming a shard given twice, or those missing.
void check_shards_cover(const std::vector<ShardOutput>& outputs);

} // namespace vek::host
