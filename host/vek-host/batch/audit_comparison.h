// The exact comparison of a record's claim with its replay: the fields that are a deterministic
// function of the build, the challenge, the hyperparameter text and the budget, and the fields
// derived from them (whether the call solved, from its status; the challenge's size). Wall times
// and the host heap's figures are the host's own and are left out, and so are the limits the call
// ran under (its timeout, memory limit and what it was refused when it ran out of memory): a
// replay runs under audit's own.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vek::host {

// The fields of the call's outcome compared, as paths into a record: "status", "solved",
// "fuel.consumed", ...
const std::vector<std::string>& audited_fields();

// The fields of the challenge's size that the record gives, by their paths in it: a call line's
// "num_variables", "num_clauses" and, on a track, "clause_ratio"; solve's record's
// "challenge.num_variables" and "challenge.num_clauses". A record written before a line named
// its challenge's size gives none.
std::vector<std::string> size_fields(const nlohmann::ordered_json& record);

// The audited fields of a record as one flat object keyed by their paths, in the order of
// audited_fields and then its size fields; a field of the outcome the record lacks is null. The
// 64-bit figures among them are JSON integers whether the record gives them as integers or as
// strings of their digits, so that a record and its replay agree, and differ, by value whichever
// forms they were written in. Kept in this form, a record is small: an audit holds every record it
// read while its workers run.
nlohmann::ordered_json audited_values(const nlohmann::ordered_json& record);

// "<field>: the record has X, the replay Y" for each field of the claimed values that the
// replayed values differ in (a field they lack is null), in the claim's order; empty when the
// replay agrees. The values are shown as compact JSON with every character beyond printable
// ASCII escaped, so that a record's text reaches a terminal as text.
std::vector<std::string> record_differences(const nlohmann::ordered_json& claimed,
                                            const nlohmann::ordered_json& replayed);

} // namespace vek::host
