// Whether a call line read back is a batch's call at its index: the same experiment (what it
// solved, its seed, and what it was run with, as a record names them), so that a batch resumed
// from its output file keeps only lines that an uninterrupted run of it would have written, but
// for their figures.
#pragma once

#include "host/vek-host/batch/batch_description.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The first field in which `call`, a line whose index is `index`, is not the call `index` of
// `batch`, in a few words for a refusal ("its seed is \"..\", not \"..\""); none when it is that
// call. The track or file comes first, then the seed, the module build, the budget, the
// hyperparameters, the timeout and the memory limit. A field that a line written before it
// existed lacks counts as null, its value when the option was not given.
std::optional<std::string> call_identity_difference(const BatchDescription& batch,
                                                    std::uint64_t index,
                                                    const nlohmann::ordered_json& call);

} // namespace vek::host
