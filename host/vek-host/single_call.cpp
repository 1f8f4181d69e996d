#include "host/vek-host/single_call.h"

#include "host/vek-host/call_pool.h"
#include "host/vek-host/input_error.h"

#include <iostream>

namespace vek::host {

RunOutcome run_single_call(const FlatChallenge& challenge, const ModuleOptions& options) {
    RunOutcome result;
    run_calls(
        1, 1,
        [&](std::uint64_t) {
            return CallRequest{options.module_path, &challenge, options.fuel,
                               options.hyperparameters};
        },
        [&](std::uint64_t, RunOutcome outcome) {
            result = std::move(outcome);
            return true;
        });
    std::cerr << result.module_stderr << std::flush;
    if (result.ending == RunOutcome::Ending::load_failed) {
        throw InputError(result.failure);
    }
    return result;
}

} // namespace vek::host
