// One record replayed, as an audit worker does it: the challenge loaded again (a file's decoded
// text checked against the digest the record names), then the call run once more in a child
// process of the worker with the record's budget and hyperparameter text.
#pragma once

#include "host/vek-host/batch/audit_record.h"

#include <optional>
#include <string>

namespace vek::host {

// The replay as one JSON object: the call's audited values (see audited_values) and the
// challenge's size under the record's size fields; or {"refused": why} when the record's input
// is not there as it was (a file missing, of other content, or no regular file: a FIFO or a
// device is not opened for reading, standard input not read again); {"timed_out": true} when
// the call ran past `timeout_seconds`; or {"load_failure": why}.
std::string replay_record(const AuditRecord& record, const std::string& module_path,
                          const std::optional<double>& timeout_seconds);

} // namespace vek::host
