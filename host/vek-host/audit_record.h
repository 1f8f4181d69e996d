// A record of one call, as audit reads it back: what the call was given (the challenge, the
// budget, the hyperparameter text, the module build) and what it claims came out. Records are
// the JSON lines vek-host writes: one solve --json object, or the call lines of batch --json,
// sweep and merge --json; the summary lines and a sweep's header among them are passed over.
#pragma once

#include "host/vek-host/challenge_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct AuditRecord {
    // "<input> line <n>", and for a batch or sweep line its track or file and index: for the
    // verdict.
    std::string origin;
    // Where the challenge comes from: a track and seed, a DIMACS file and seed, or a challenge
    // file.
    ChallengeOptions challenge;
    // The digest of the file's decoded text, as the record names it; empty for a drawn challenge
    // or a file the call could not read.
    std::string formula_sha256;
    std::string module_sha256;
    std::int64_t fuel_budget = 0;
    std::optional<std::string> hyperparameters;
    // What the record claims: its audited values (see audited_values), as JSON text.
    std::string claimed;
};

// Every record in the stream; `name` names the input in messages. Anything but a record, a
// summary or a sweep header is an InputError "<name> line <n>: <what>".
std::vector<AuditRecord> read_audit_records(std::istream& in, const std::string& name);

} // namespace vek::host
