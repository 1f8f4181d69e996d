#include "host/vek-host/batch/batch_call.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

namespace vek::host {
using Json = nlohmann::ordered_json;

namespace {

// The line as it is printed, with the figures taken from it.
BatchCallResult call_result(const Json& line) {
    const Json* digest = line.contains("formula_sha256") ? &line.at("formula_sha256") : nullptr;
    return {line.dump(), call_figures(line),
            digest && digest->is_string() ? std::optional(digest->get<std::string>())
                                          : std::nullopt,
            ""};
}

} // namespace

BatchCallResult solve_batch_call(const ModuleOptions& module, const BatchCallInput& input) {
    challenges::satisfiability::Seed seed = batch_seed(input.first_seed, input.seed_index);
    Json line = {{"index", input.index}, {"seed", seed_hex(seed)}};
    // Kept from call to call: the worker's draws reuse its storage (see draw_challenge_into).
    static FlatChallenge challenge;
    if (input.file.empty()) {
        line["track"] = input.track_text;
        draw_challenge_into(challenge, seed, *input.track);
    } else {
        line["file"] = input.file;
        try {
            // The last call's challenge goes first, so that two are never held at once.
            challenge = FlatChallenge();
            FormulaInput formula(input.file, "", decoded_text_bound());
            challenge = read_dimacs(formula.text(), formula.name());
            line["formula_sha256"] = formula.decoded_sha256();
        } catch (const InputError& error) {
            line["formula_sha256"] = nullptr;
            line.update(build_json(module));
            line.update(unread_input_json(module.fuel, error.what()));
            return call_result(line);
        }
        challenge.seed = seed;
    }
    line.update(build_json(module));
    const ResidentModule& resident = process_module(module.module_path);
    if (!resident.load_failure().empty()) {
        BatchCallResult failure;
        failure.load_failure = resident.load_failure();
        return failure;
    }
    RunOutcome outcome = ModuleProcess({&resident, &challenge, module.fuel, module.hyperparameters,
                                        module.timeout_seconds})
                             .wait();
    line.update(call_result_json(challenge, module.fuel, outcome));
    return call_result(line);
}

} // namespace vek::host
