/*
 * Takes one call of a batch from its seed to its JSON line. The challenge drawn from the derived
 * seed is handed by pointer to a module process and stays alive here until the answer has been
 * judged against it.
 */
#include "host/vek-host/batch_call.h"

#include "host/vek-host/assessment.h"
#include "host/vek-host/batch_seeds.h"
#include "host/vek-host/drawn_challenge.h"
#include "host/vek-host/module_process.h"
#include "host/vek-host/run_report.h"
#include "host/vek-host/seed_hex.h"

namespace vek::host {

std::string solve_batch_call(const ModuleOptions& module,
                             const challenges::satisfiability::Track& track,
                             const challenges::satisfiability::Seed& first_seed,
                             std::uint64_t index) {
    challenges::satisfiability::Seed seed = batch_seed(first_seed, index);
    FlatChallenge challenge = draw_challenge(seed, track);
    RunOutcome outcome = ModuleProcess({module.module_path, &challenge, module.fuel,
                                        module.hyperparameters, module.timeout_seconds})
                             .wait();
    nlohmann::ordered_json line = {{"index", index}, {"seed", seed_hex(seed)}};
    // Tested before assess(), so a module that never loaded gets no status or report, only the
    // failure under a key that the batch looks for.
    if (outcome.ending == RunOutcome::Ending::load_failed) {
        line["load_failure"] = outcome.failure;
        return line.dump();
    }
    Assessment assessment = assess(challenge, module.fuel, outcome);
    // The report's keys are added after index and seed, because ordered_json keeps insertion
    // order.
    line.update(run_json({challenge, module.fuel, outcome, assessment}));
    return line.dump();
}

} // namespace vek::host
