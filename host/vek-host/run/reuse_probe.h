// Whether a module's calls may be served one after another in one process: proven, never
// assumed. The module's contract lets it keep state for the life of its process beyond the five
// globals (storage, keys that advance with every further call), which would change its figures
// from call to call. So a small fixed challenge, with and without a text, is solved twice in one
// serving process and once in a process of its own each; only when all three give the same
// figures are the calls that follow served (see call_server.h). A module whose figures differ
// gets a process per call and one warning; one whose probe calls do not return (no figures to
// compare) gets a process per call without one.
#pragma once

#include "host/vek-host/run/module_options.h"

namespace vek::host {

// Runs the probe in this process, before it starts the processes that run calls, and allows
// served calls (allow_served_calls) when it passes. A module that cannot be loaded is left to
// its calls to report.
void prove_served_calls(const ModuleOptions& options);

} // namespace vek::host
