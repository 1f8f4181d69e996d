// Whether a module's calls may be served one after another in one process: proven, never
// assumed. The module's contract lets it keep state for the life of its process beyond the five
// globals (storage, keys that advance with every further call), which would change its figures
// from call to call, and it may keep or show that state only under a given hyperparameter text or
// fuel budget. So a small challenge is solved with each text the run's calls are given (or an
// object of no settings, for a run without one) and without a text, each under the run's budget:
// twice in one serving process and once in a process of its own each. Only when all of them give
// the same figures are the calls that follow served (see call_server.h). A module whose figures
// differ gets a process per call and one warning; one whose probe calls do not return (no figures
// to compare: the budget ran out on the small challenge, the call crashed or timed out) gets a
// process per call without one.
#pragma once

#include "host/vek-host/run/module_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// What a run's calls hand the module beside their challenge.
struct CallSettings {
    std::optional<std::string> hyperparameters;
    std::int64_t fuel = kUnlimitedFuel;

    bool operator==(const CallSettings&) const = default;
};

// Runs the probe in this process, before it starts the processes that run calls, for a run
// whose calls are given each of `settings` (none: no text, no budget), every probe call under
// `timeout_seconds` and a deadline of its own; allows served calls (allow_served_calls) when it
// passes. A module that cannot be loaded is left to its calls to report.
void prove_served_calls(const std::string& module_path,
                        const std::optional<double>& timeout_seconds,
                        const std::vector<CallSettings>& settings);

// The same for a run whose every call is given the options' text and budget.
void prove_served_calls(const ModuleOptions& options);

} // namespace vek::host
