#include "host/vek-host/batch/batch_call.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

namespace vek::host {
using Json = nlohmann::ordered_json;

namespace {

// The line as it is printed, with the figures taken from it.
BatchCallResult call_result(const CallLineHead& head, const ModuleOptions& module,
                            const Json& record) {
    Json line = call_line(head, module, record);
    return {line.dump(), call_figures(line), head.formula_sha256, ""};
}

CallLineHead::Size size_of(const FlatChallenge& challenge) {
    return {challenge.num_variables, challenge.num_clauses()};
}

} // namespace

BatchCallResult solve_batch_call(const ModuleOptions& module, const BatchCallInput& input) {
    CallLineHead head;
    head.index = input.index;
    head.seed = batch_seed(input.first_seed, input.seed_index);
    // Kept from call to call: the worker's draws reuse its storage (see draw_challenge_into).
    static FlatChallenge challenge;
    if (input.file.empty()) {
        head.track = input.track_text;
        head.clause_ratio = input.track->clause_ratio;
        draw_challenge_into(challenge, head.seed, *input.track);
    } else {
        head.file = input.file;
        try {
            // The last call's challenge goes first, so that two are never held at once.
            challenge = FlatChallenge();
            FormulaInput formula(input.file, "", decoded_text_bound());
            challenge = read_dimacs(formula.text(), formula.name());
            head.formula_sha256 = formula.decoded_sha256();
        } catch (const InputError& error) {
            return call_result(head, module, unread_input_json(module.fuel, error.what()));
        }
        challenge.seed = head.seed;
    }
    head.size = size_of(challenge);
    const ResidentModule& resident = process_module(module.module_path);
    if (!resident.load_failure().empty()) {
        BatchCallResult failure;
        failure.load_failure = resident.load_failure();
        return failure;
    }
    RunOutcome outcome = ModuleProcess({&resident, &challenge, module.fuel, module.hyperparameters,
                                        module.timeout_seconds})
                             .wait();
    return call_result(head, module, call_result_json(challenge, module.fuel, outcome));
}

} // namespace vek::host
