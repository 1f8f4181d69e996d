#include "host/vek-host/batch/audit_replay.h"

#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/call_server.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/regular_file.h"

#include <unistd.h>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// Why the file a record names is not read again, when it is none that a replay reads: standard
// input, which the call read and a replay cannot, or anything but a regular file, which would be
// read without end or wait for a writer. A file that cannot be opened is left to the loading,
// which says so as the call did.
std::optional<std::string> unreadable_again(const ChallengeOptions& challenge) {
    const std::string& path =
        challenge.formula_file.empty() ? challenge.challenge_file : challenge.formula_file;
    if (path.empty()) {
        return std::nullopt;
    }
    if (path == "-") {
        return "the record's file - is standard input, which a replay cannot read again";
    }
    RegularFile file = open_regular_file(path);
    if (file.descriptor >= 0) {
        ::close(file.descriptor);
        return std::nullopt;
    }
    if (file.another_kind) {
        return path + ": " + file.failure;
    }
    return std::nullopt;
}

// The challenge's size under the record's size fields: its variables and clauses, and a track's
// clause ratio; null for a file the call could not read.
void add_size(Json& values, const AuditRecord& record, const LoadedChallenge* loaded) {
    for (const std::string& field : record.size_fields) {
        if (!loaded) {
            values[field] = nullptr;
        } else if (field.ends_with("num_variables")) {
            values[field] = loaded->challenge.num_variables;
        } else if (field.ends_with("num_clauses")) {
            values[field] = loaded->challenge.num_clauses();
        } else {
            values[field] = record.challenge.track.empty()
                                ? Json()
                                : Json(drawable_track(record.challenge.track).clause_ratio);
        }
    }
}

} // namespace

std::string replay_record(const AuditRecord& record, const std::string& module_path,
                          const std::optional<double>& timeout_seconds) {
    if (std::optional<std::string> why = unreadable_again(record.challenge)) {
        return Json{{"refused", *why}}.dump();
    }
    LoadedChallenge loaded;
    try {
        loaded = load_challenge(record.challenge);
    } catch (const InputError& error) {
        // A record of a file the call could not read replays as that same error.
        bool unread = !record.challenge.formula_file.empty() && record.formula_sha256.empty();
        if (!unread) {
            return Json{{"refused", error.what()}}.dump();
        }
        Json values = audited_values(unread_input_json(record.fuel_budget, error.what()));
        add_size(values, record, nullptr);
        return values.dump();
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
    RunOutcome outcome = run_module_call(
        {&module, &loaded.challenge, record.fuel_budget, record.hyperparameters, timeout_seconds});
    if (outcome.ending == RunOutcome::Ending::timed_out) {
        return Json{{"timed_out", true}}.dump();
    }
    Json values = audited_values(call_result_json(loaded.challenge, record.fuel_budget, outcome));
    add_size(values, record, &loaded);
    return values.dump();
}

} // namespace vek::host
