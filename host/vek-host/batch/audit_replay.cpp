#include "host/vek-host/batch/audit_replay.h"

#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/errors.h"

namespace vek::host {

using Json = nlohmann::ordered_json;

std::string replay_record(const AuditRecord& record, const std::string& module_path) {
    LoadedChallenge loaded;
    try {
        loaded = load_challenge(record.challenge);
    } catch (const InputError& error) {
        // A record of a file the call could not read replays as that same error.
        bool unread = !record.challenge.formula_file.empty() && record.formula_sha256.empty();
        return (unread ? audited_values(unread_input_json(record.fuel_budget, error.what()))
                       : Json{{"refused", error.what()}})
            .dump();
    }
    if (loaded.formula_sha256 != record.formula_sha256) {
        return Json{{"refused", loaded.detail +
                                    " is another input than the record's: its "
                                    "formula_sha256 is " +
                                    loaded.formula_sha256 + ", the record names " +
                                    (record.formula_sha256.empty() ? std::string("none")
                                                                   : record.formula_sha256)}}
            .dump();
    }
    const ResidentModule& module = process_module(module_path);
    if (!module.load_failure().empty()) {
        return Json{{"load_failure", module.load_failure()}}.dump();
    }
    RunOutcome outcome = ModuleProcess({&module, &loaded.challenge, record.fuel_budget,
                                        record.hyperparameters, std::nullopt})
                             .wait();
    return audited_values(call_result_json(loaded.challenge, record.fuel_budget, outcome)).dump();
}

} // namespace vek::host
