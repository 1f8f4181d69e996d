/*
 * Runs one module call on a challenge, waits for its outcome and returns it, or turns a failed
 * load into an InputError.
 */
#include "host/vek-host/single_call.h"

#include "host/vek-host/input_error.h"
#include "host/vek-host/module_process.h"

#include <iostream>

namespace vek::host {

RunOutcome run_single_call(const FlatChallenge& challenge, const ModuleOptions& options) {
    RunOutcome outcome = ModuleProcess({options.module_path, &challenge, options.fuel,
                                        options.hyperparameters, options.timeout_seconds})
                             .wait();
    // Comes before the load check, so that the captured text is shown even when the throw follows.
    std::cerr << outcome.module_stderr << std::flush;
    if (outcome.ending == RunOutcome::Ending::load_failed) {
        throw InputError(outcome.failure);
    }
    return outcome;
}

} // namespace vek::host
