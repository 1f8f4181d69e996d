// The module's two exported functions and the failure guard around a call.
#include "challenges/satisfiability/challenge.h"
#include "core/failure_payload.h"
#include "metering/runtime/export.h"
#include "src/error_object.h"
#include "src/hyperparameters.h"
#include "src/satisfiability/talvex/mod.h"

#include <talvex/module.h>

#include <optional>

namespace {

namespace talvex = vek::algorithms::satisfiability::talvex;

// Everything that runs inside the guard: the intake, the solver, and the release of the map.
// Each owner here releases what it holds also when a failure unwinds through this frame.
TalvexResult solve_guarded(const TalvexChallenge* challenge,
                           const vek::module::SaveSolution& save_solution,
                           const TalvexHyperparameters* hyperparameters) {
    vek::module::HyperparameterText text(hyperparameters);
    std::optional<vek::json::Map> map;
    if (text.given()) {
        map.emplace(vek::module::take_hyperparameters(text));
    }
    TalvexResult result =
        talvex::solve_challenge(vek::challenges::satisfiability::challenge_from_host(challenge),
                                save_solution, map ? &*map : nullptr);
    map.reset();
    return result;
}

} // namespace

extern "C" {

// noexcept: a failure that escapes the guard, or a second one raised while the first is being
// converted, ends the process instead of unwinding into the host.
TALVEX_EXPORT TalvexResult entry_point(const TalvexChallenge* challenge, void* callback_data,
                                       const TalvexCallbackOperations* callback_operations,
                                       const TalvexHyperparameters* hyperparameters) noexcept {
    const vek::module::SaveSolution save_solution(callback_data, callback_operations);
    try {
        return solve_guarded(challenge, save_solution, hyperparameters);
    } catch (vek::core::Failure& failure) {
        // The failure's own message went to standard error; the host gets the fixed one.
        failure.message.release();
        return vek::module::make_error("Panic occurred calling solve_challenge");
    }
}

TALVEX_EXPORT void help() noexcept {
    talvex::help();
}

} // extern "C"
