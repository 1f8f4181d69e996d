/*
 * Runs one call of a module on one challenge and hands back its outcome, once the module is known
 * to have loaded.
 */
#include "host/vek-host/run/single_call.h"

#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/errors.h"

#include <iostream>

namespace vek::host {

RunOutcome run_single_call(const FlatChallenge& challenge, const ModuleOptions& options) {
    const ResidentModule& module = process_module(options.module_path);
    // Checked before the ModuleProcess is made, so that a module with a load failure ends here
    // with that failure's text.
    if (!module.load_failure().empty()) {
        throw InputError(module.load_failure());
    }
    RunOutcome outcome = ModuleProcess({&module, &challenge, options.fuel, options.hyperparameters,
                                        options.timeout_seconds})
                             .wait();
    std::cerr << outcome.module_stderr << std::flush;
    return outcome;
}

} // namespace vek::host
