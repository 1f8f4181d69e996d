// One call of the module in a process of its own, for the commands that solve one challenge.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/run/call_outcome.h"
#include "host/vek-host/run/module_options.h"

namespace vek::host {

// The module's standard error passes through to the tool's own. A module that cannot be
// loaded is an InputError.
RunOutcome run_single_call(const FlatChallenge& challenge, const ModuleOptions& options);

} // namespace vek::host
