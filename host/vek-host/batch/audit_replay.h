// One record replayed, as an audit worker does it: the challenge loaded again (a file's decoded
// text checked against the digest the record names), then the call run once more in a child
// process of the worker with the record's budget and hyperparameter text.
#pragma once

#include "host/vek-host/batch/audit_record.h"

#include <string>

namespace vek::host {

// The replay as one JSON object: the call's audited values (see audited_values), or
// {"refused": why} when the record's input is not there as it was (a file missing or of other
// content), or {"load_failure": why}.
std::string replay_record(const AuditRecord& record, const std::string& module_path);

} // namespace vek::host
