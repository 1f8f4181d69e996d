/*
 * Builds the JSON records of a call: which module and options it ran with, what came of it, or why
 * its input could not be read. identify_module has to run before build_json, which only copies the
 * digests stored in the options and computes none. A module file that cannot be read ends in an
 * InputError, whether it is met while taking the digest or in the cheaper check that only opens
 * the file.
 */
#include "host/vek-host/run/call_record.h"

#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/run/assessment.h"
#include "host/vek-host/run/metering_identity.h"
#include "host/vek-host/run/record_format.h"
#include "host/vek-host/run/run_report.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"
#include "host/vek-host/sys/regular_file.h"
#include "host/vek-host/sys/sha256.h"

#include <unistd.h>

#include <optional>

namespace vek::host {

using Json = nlohmann::ordered_json;

namespace {

// Never returns, so callers may use the digest or the descriptor after their check without an else
// branch.
[[noreturn]] void refuse_module(const std::string& module_path, const std::string& failure) {
    throw InputError("cannot load the module " + module_path + ": " + failure);
}

} // namespace

std::string module_build_sha256(const std::string& module_path) {
    std::string failure;
    std::optional<std::string> digest = file_sha256(module_path, failure);
    if (!digest) {
        refuse_module(module_path, failure);
    }
    return *digest;
}

// The file's digest comes first, so an unreadable module is refused with its path and the reason
// before the metering identity is asked for.
void identify_module(ModuleOptions& options) {
    options.module_sha256 = module_build_sha256(options.module_path);
    options.metering_sha256 = metering_identity(options.module_path);
}

void check_module_readable(const ModuleOptions& options) {
    // What a digest's reading would meet first: a file that cannot be opened, or one that is
    // not a regular file (a directory, a FIFO, a device).
    RegularFile file = open_regular_file(options.module_path);
    if (file.descriptor < 0) {
        refuse_module(options.module_path, file.failure);
    }
    ::close(file.descriptor);
}

// An empty text means that the option was not given, which is kept apart from a limit: build_json
// then writes null.
std::optional<std::uint64_t> explicit_memory_limit(const ModuleOptions& options) {
    if (options.memory_limit.empty()) {
        return std::nullopt;
    }
    // The option's check has refused any text that is not a byte count.
    return parse_memory_size(options.memory_limit);
}

// An option that was not given is written as null instead of being left out, so each record has
// the same keys. Both arms of each choice are wrapped in Json because they need one common type.
Json build_json(const ModuleOptions& options) {
    std::optional<std::uint64_t> memory_limit = explicit_memory_limit(options);
    return {{"module_sha256", options.module_sha256},
            {"metering_sha256", options.metering_sha256 ? Json(*options.metering_sha256) : Json()},
            {"hyperparameters", options.hyperparameters ? Json(*options.hyperparameters) : Json()},
            {"timeout_s", options.timeout_seconds ? Json(*options.timeout_seconds) : Json()},
            {"memory_limit", memory_limit ? Json(*memory_limit) : Json()}};
}

Json call_result_json(const FlatChallenge& challenge, std::int64_t fuel_budget,
                      const RunOutcome& outcome) {
    Assessment assessment = assess(challenge, fuel_budget, outcome);
    Json json = run_json({challenge, fuel_budget, outcome, assessment});
    // back() needs at least one report, and assess gives solved only when there is one. The
    // ordered JSON type keeps insertion order, so a newly added solution key comes after those of
    // run_json.
    json["solution"] = assessment.status == Assessment::Status::solved
                           ? Json(encode_solution(outcome.call.reports.back()))
                           : Json();
    return json;
}

// No call was made here, so what a call would have measured is null and the wall time is zero;
// only the budget is known.
Json unread_input_json(std::int64_t fuel_budget, const std::string& error) {
    return {{"status", "error"},
            {"solved", false},
            {"error", error},
            {"reports", nullptr},
            {"last_report", nullptr},
            {"fuel",
             {{"budget", wide_figure(fuel_budget)}, {"consumed", nullptr}, {"remaining", nullptr}}},
            {"runtime_signature", nullptr},
            {"memory", nullptr},
            {"host_heap", nullptr},
            {"wall_time_ms", 0.0},
            {"solution", nullptr}};
}

} // namespace vek::host
