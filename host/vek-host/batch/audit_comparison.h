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

// The audited fields of a record as one flat object keyed by their paths, in the order of
// audited_fields; a field the record lacks is null. The 64-bit figures among them are JSON
// integers whether the record gives them as integers or as strings of their digits, so that a
// record and its replay agree, and differ, by value whichever forms they were written in. Kept in
// this form, a record is small: an audit holds every record it read while its workers run.
nlohmann::ordered_json audited_values(const nlohmann::ordered_json& record);

// "<field>: the record has X, the replay Y" for each field whose audited values differ, in the
// order of audited_fields; empty when the replay agrees.
std::vector<std::string> record_differences(const nlohmann::ordered_json& claimed,
                                            const nlohmann::ordered_json& replayed);

} // namespace vek::host
