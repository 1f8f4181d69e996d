#include "host/vek-host/batch/batch_call.h"

#include "challenges/satisfiability/generator.h"
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/io/dimacs_reader.h"
#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/call_server.h"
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

// What every line of the call names first: which call it is and what it solves.
CallLineHead head_of(const BatchCallInput& input) {
    CallLineHead head;
    head.index = input.index;
    head.seed = batch_seed(input.first_seed, input.seed_index);
    if (input.file.empty()) {
        head.track = input.track_text;
        head.clause_ratio = input.track->clause_ratio;
    } else {
        head.file = input.file;
    }
    return head;
}

// The formula of a file's call, its digest into `head`: the batch's one read of an input that
// cannot be read again, or the file read now into `own`. The last call's challenge goes first,
// so that a worker never holds two at once.
FlatChallenge& file_challenge(const BatchCallInput& input, FlatChallenge& own, CallLineHead& head) {
    own = FlatChallenge();
    if (input.read_once) {
        if (!input.read_once->error.empty()) {
            throw InputError(input.read_once->error);
        }
        head.formula_sha256 = input.read_once->formula_sha256;
        return input.read_once->challenge;
    }
    FormulaInput formula(input.file, "", decoded_text_bound());
    own = read_dimacs(formula.text(), formula.name());
    head.formula_sha256 = formula.decoded_sha256();
    return own;
}

} // namespace

BatchCallResult solve_batch_call(const ModuleOptions& module, const BatchCallInput& input) {
    CallLineHead head = head_of(input);
    // Kept from call to call: the worker's draws reuse its storage (see draw_challenge_into).
    static FlatChallenge own;
    FlatChallenge* challenge = &own;
    if (input.file.empty()) {
        draw_challenge_into(own, head.seed, *input.track);
    } else {
        try {
            challenge = &file_challenge(input, own, head);
        } catch (const InputError& error) {
            return call_result(head, module, unread_input_json(module.fuel, error.what()));
        }
        challenge->seed = head.seed;
    }
    head.size = size_of(*challenge);
    const ResidentModule& resident = process_module(module.module_path);
    if (!resident.load_failure().empty()) {
        BatchCallResult failure;
        failure.load_failure = resident.load_failure();
        return failure;
    }
    RunOutcome outcome = run_module_call(
        {&resident, challenge, module.fuel, module.hyperparameters, module.timeout_seconds});
    return call_result(head, module, call_result_json(*challenge, module.fuel, outcome));
}

BatchCallResult failed_batch_call(const ModuleOptions& module, const BatchCallInput& input,
                                  const std::string& error) {
    CallLineHead head = head_of(input);
    if (input.file.empty()) {
        head.size = {input.track->num_variables,
                     challenges::satisfiability::clause_count(*input.track)};
    }
    return call_result(head, module, unread_input_json(module.fuel, error));
}

} // namespace vek::host
