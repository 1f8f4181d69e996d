// The exact comparison of a record's claim with its replay: the fields that are a deterministic
// function of the build, the challenge, the hyperparameter text and the budget. Wall times and
// the host heap's figures are the host's own and are left out.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vek::host {

// The fields compared, as paths into a record: "status", "fuel.consumed", ...
const std::vector<std::string>& audited_fields();

// "<field>: the record has X, the replay Y" for each audited field that differs, in the order
// of audited_fields; empty when the replay agrees. A field the record lacks counts as null.
std::vector<std::string> record_differences(const nlohmann::ordered_json& claimed,
                                            const nlohmann::ordered_json& replayed);

} // namespace vek::host
