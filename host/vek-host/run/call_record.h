// What a record of one call names of what its outcome depends on, so that anyone holding the same
// build can replay the call and compare: the module build (the SHA-256 of the loaded file, as
// --version prints it), the hyperparameter text as it was handed over, and for a formula read
// from a file the SHA-256 of its decoded text. The runtime signature and fuel are properties of
// one build: a build for another architecture is another build, with another digest.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/run/call_outcome.h"
#include "host/vek-host/run/module_options.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The SHA-256 of the module file; an InputError "cannot load the module ..." when it cannot be
// read.
std::string module_build_sha256(const std::string& module_path);

// Fills in options.module_sha256 from the module file.
void identify_module(ModuleOptions& options);

// Refuses a module file that cannot be read, with identify_module's error, but takes no digest:
// for a run whose output does not name the build (a solve's report) it is work for nothing.
void check_module_readable(const ModuleOptions& options);

// What a call ran with: {"module_sha256", "hyperparameters", "timeout_s", "memory_limit"}, each
// of the last three null when it was not given.
nlohmann::ordered_json build_json(const ModuleOptions& options);

// The --memory-limit in bytes when it was given, none when the default applied: the default
// depends on the machine and on the calls at a time, not on the experiment, so records leave it
// out of what a call was run with.
std::optional<std::uint64_t> explicit_memory_limit(const ModuleOptions& options);

// run_json's fields of the call, then "solution": the solution's text form when the call
// solved, null otherwise.
nlohmann::ordered_json call_result_json(const FlatChallenge& challenge, std::int64_t fuel_budget,
                                        const RunOutcome& outcome);

// The same fields for a call that gave no outcome of its own: its input could not be read, or
// the process that ran it died before it reported. The status "error" with the reason, and null
// for everything the call would have told. Its fuel budget is written as 64-bit figures are (see
// record_format.h).
nlohmann::ordered_json unread_input_json(std::int64_t fuel_budget, const std::string& error);

} // namespace vek::host
