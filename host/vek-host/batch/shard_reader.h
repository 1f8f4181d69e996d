// The --json outputs of a batch's shards read back, as merge takes them: each output checked on
// its own, its call lines against its summary, so that what merge puts together is whole.
#pragma once

#include "host/vek-host/batch/batch_description.h"
#include "host/vek-host/batch/batch_shard.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// One call of the batch: its line as the shard printed it, and that line read.
struct ShardCallLine {
    std::string text;
    nlohmann::ordered_json call;
};

// One shard's output.
struct ShardOutput {
    // The input it came from, as refusals name it.
    std::string name;
    BatchDescription batch;
    BatchShard shard;
    double elapsed_ms = 0;
    // By seed index, in seed order.
    std::vector<std::pair<std::uint64_t, ShardCallLine>> calls;
};

// Every output in `file` ("-" for standard input), one after the other: each ends with its
// summary line, so that the outputs of several shards may also come concatenated, as GNU
// parallel gathers them. `held_bytes` counts what the outputs read so far hold, those of earlier
// files included, against the memory limit. Anything but whole outputs of batch --json is an
// InputError "<file> line <n>: <what>", and so is a line of a newer vek-host's schema version
// or a call line whose 64-bit figures are in neither form or outside their range.
std::vector<ShardOutput> read_shard_outputs(const std::string& file, std::uint64_t& held_bytes);

} // namespace vek::host
