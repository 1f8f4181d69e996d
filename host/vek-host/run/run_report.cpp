/*
 * Turns one finished call into labelled lines for a person (print_run) and into a JSON object for
 * a record (run_json). Both read the same RunReport: the assessment gives the judged status and
 * the outcome gives what the process left behind. Whether the call returned decides what may be
 * read, since the metering figures, the fuel consumed and the report count are used only for a
 * call that did. The text and JSON forms of a verdict number variables and clauses from 1, while
 * the verdict itself counts from 0.
 */
#include "host/vek-host/run/run_report.h"

#include "host/vek-host/run/module_options.h"
#include "host/vek-host/run/record_format.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
using Ending = RunOutcome::Ending;
using Status = Assessment::Status;

// A request within the limit that still failed was refused by the system (an rlimit, the
// control group, or memory that is not there), not by the limit.
std::string refused_request_text(const RefusedRequest& request) {
    // The held figure is signed; a negative one counts as 0 here, since the cast alone would turn
    // it into a huge unsigned number. The message still prints it as it came.
    std::uint64_t held = static_cast<std::uint64_t>(std::max<std::int64_t>(0, request.held));
    // Testing held against the limit first keeps the unsigned subtraction from wrapping. With a
    // limit of 100 and 90 held, a request of 10 is within and one of 11 is beyond; with 120 held
    // it is beyond whatever its size.
    bool within_limit = held <= request.limit && request.size <= request.limit - held;
    return "the module asked for " + std::to_string(request.size) + " bytes (aligned to " +
           std::to_string(request.alignment) + ") with " + std::to_string(request.held) +
           " in use (its heap and the challenge it is lent), " +
           (within_limit ? "within" : "beyond") + " the memory limit of " +
           std::to_string(request.limit) + " bytes" +
           (within_limit ? ", and the system refused them" : " (--memory-limit)");
}

std::string result_text(const RunReport& run) {
    switch (run.assessment.status) {
    case Status::solved:
        return "solved";
    case Status::not_solved:
        return run.assessment.last_report_all_false
                   ? "not solved (the module reports its all-false start and, when it finds one, "
                     "a model)"
                   : "not solved";
    case Status::out_of_fuel:
        return "out of fuel: the module ended its process with status 87 inside the call";
    case Status::timed_out:
        return "timed out: the call ran past its wall-clock limit, and its process was ended";
    case Status::out_of_memory:
        return "out of memory: " + refused_request_text(run.outcome.refused_request);
    case Status::error:
        // An error status covers two cases: a call that returned carries the module's own message,
        // which must be set here because it is dereferenced, and any other ending carries the
        // host's failure text.
        if (run.outcome.ending == Ending::returned) {
            return "error: the module returned the error \"" + *run.outcome.call.error_message +
                   "\"";
        }
        return "error: " + run.outcome.failure;
    }
    return "";
}

std::string verdict_text(const Verdict& verdict, const FlatChallenge& challenge) {
    switch (verdict.kind) {
    case Verdict::Kind::satisfies:
        return "satisfies all " + count_of(challenge.num_clauses(), "clause", "clauses") +
               " (checked by the host)";
    // The position means different things by kind: here it is the number of values given, printed
    // as it is, while for an invalid value it is an index from 0, so position 4 is printed as
    // variable 5.
    case Verdict::Kind::wrong_length:
        return "holds " + count_of(verdict.position, "value", "values") + " for " +
               count_of(challenge.num_variables, "variable", "variables");
    case Verdict::Kind::invalid_value:
        return "holds a value other than 0 and 1 for variable " +
               std::to_string(verdict.position + 1);
    case Verdict::Kind::unsatisfied:
        return "leaves " + std::to_string(verdict.unsatisfied_clauses) + " of " +
               count_of(challenge.num_clauses(), "clause", "clauses") +
               " unsatisfied, the first being clause " +
               std::to_string(verdict.first_unsatisfied + 1);
    }
    return "";
}

std::string reports_text(const RunReport& run) {
    std::uint64_t count = run.outcome.call.report_count;
    // Leaving here on zero matters: the code below dereferences the last report, which must be set
    // whenever the count is not zero.
    if (count == 0) {
        return "none";
    }
    // Only an unsatisfied all-false report gets this wording; one that happens to satisfy every
    // clause falls through and is described like any other report.
    if (run.assessment.last_report_all_false &&
        run.assessment.last_report->kind == Verdict::Kind::unsatisfied) {
        // Its count of unsatisfied clauses would read as the search's result, and is not.
        return std::to_string(count) + "; the last is the all-false start, not a model";
    }
    return std::to_string(count) + "; the last " +
           verdict_text(*run.assessment.last_report, run.challenge);
}

std::string signature_text(const RunReport& run) {
    if (run.outcome.ending == Ending::returned) {
        return std::to_string(run.outcome.figures.runtime_signature);
    }
    // A call that did not return has no figures to read, so the signature can come only from what
    // the module printed as its fuel ran out.
    if (run.outcome.exhaustion_signature) {
        return std::to_string(*run.outcome.exhaustion_signature) +
               " (printed by the module as the fuel ran out)";
    }
    return run.outcome.ending == Ending::out_of_fuel
               ? "not known: the module printed no signature line"
               : "not known: the call did not return";
}

// Dereferences the fuel consumed, so it may be called only for a call that returned. With 600
// consumed and 400 remaining of 1000 it gives "600 consumed of the budget 1000 (400 left)".
std::string fuel_text(const RunReport& run) {
    std::string consumed = std::to_string(*run.assessment.fuel_consumed) + " consumed";
    if (run.fuel_budget == kUnlimitedFuel) {
        return consumed + ", no budget limit";
    }
    return consumed + " of the budget " + std::to_string(run.fuel_budget) + " (" +
           std::to_string(run.outcome.figures.fuel_remaining) + " left)";
}

// The "satisfies" and "verdict" keys are set for each kind, and the rest depend on it. The length
// is a plain count, while the variable and clause numbers are shifted by one, so a first
// unsatisfied index of 0 is recorded as clause 1.
Json verdict_json(const Verdict& verdict) {
    Json json = {{"satisfies", verdict.satisfies()}};
    switch (verdict.kind) {
    case Verdict::Kind::satisfies:
        json["verdict"] = "satisfies";
        break;
    case Verdict::Kind::wrong_length:
        json["verdict"] = "wrong_length";
        json["length"] = verdict.position;
        break;
    case Verdict::Kind::invalid_value:
        json["verdict"] = "invalid_value";
        json["variable"] = verdict.position + 1;
        break;
    case Verdict::Kind::unsatisfied:
        json["verdict"] = "unsatisfied";
        json["unsatisfied_clauses"] = verdict.unsatisfied_clauses;
        json["first_unsatisfied_clause"] = verdict.first_unsatisfied + 1;
        break;
    }
    return json;
}

} // namespace

void print_run(LabelledLines& lines, const RunReport& run) {
    const RunOutcome& outcome = run.outcome;
    bool returned = outcome.ending == Ending::returned;
    lines.line("result", result_text(run));
    if (returned) {
        lines.line("reports", reports_text(run));
        lines.line("fuel", fuel_text(run));
    } else if (outcome.ending == Ending::out_of_fuel) {
        // The consumed and remaining figures are not available for this ending, so only the budget
        // is named.
        lines.line("fuel", "the budget of " + std::to_string(run.fuel_budget) + " ran out");
    }
    lines.line("signature", signature_text(run));
    if (returned) {
        lines.line("module memory", "current " + format_bytes(outcome.figures.current_memory) +
                                        ", peak " + format_bytes(outcome.figures.peak_memory) +
                                        ", total " + format_bytes(outcome.figures.total_memory));
        lines.line("host heap", "peak " + format_bytes(outcome.heap.peak_bytes) + " in " +
                                    count_of(static_cast<std::uint64_t>(outcome.heap.allocations),
                                             "allocation", "allocations"));
    }
    lines.line("wall time", format_duration(outcome.wall_seconds));
}

// Keys without a value are mostly written as null rather than left out, so a reader finds the same
// ones however the call ended; only "out_of_memory" and "module_stderr" appear conditionally. A
// default-constructed Json is null, and ordered_json keeps the keys in the order they are set
// here.
Json run_json(const RunReport& run) {
    const RunOutcome& outcome = run.outcome;
    bool returned = outcome.ending == Ending::returned;
    Json json;
    json["status"] = status_name(run.assessment.status);
    json["solved"] = run.assessment.status == Status::solved;
    json["error"] = nullptr;
    if (run.assessment.status == Status::error) {
        json["error"] = returned ? *outcome.call.error_message : outcome.failure;
    }
    json["reports"] = returned ? Json(outcome.call.report_count) : Json();
    json["last_report"] =
        run.assessment.last_report ? verdict_json(*run.assessment.last_report) : Json();
    json["fuel"] = {
        {"budget", wide_figure(run.fuel_budget)},
        {"consumed", returned ? Json(*run.assessment.fuel_consumed) : Json()},
        {"remaining", returned ? Json(wide_figure(outcome.figures.fuel_remaining)) : Json()}};
    if (returned) {
        json["runtime_signature"] = wide_figure(outcome.figures.runtime_signature);
        json["memory"] = {{"current", outcome.figures.current_memory},
                          {"peak", outcome.figures.peak_memory},
                          {"total", outcome.figures.total_memory}};
        json["host_heap"] = {{"peak", outcome.heap.peak_bytes},
                             {"allocations", outcome.heap.allocations}};
    } else {
        json["runtime_signature"] = outcome.exhaustion_signature
                                        ? Json(wide_figure(*outcome.exhaustion_signature))
                                        : Json();
        json["memory"] = nullptr;
        json["host_heap"] = nullptr;
    }
    if (outcome.ending == Ending::out_of_memory) {
        const RefusedRequest& request = outcome.refused_request;
        json["out_of_memory"] = {{"request", request.size},
                                 {"alignment", request.alignment},
                                 {"in_use", request.held},
                                 {"limit", request.limit}};
    }
    json["wall_time_ms"] = recorded_milliseconds(outcome.wall_seconds);
    if (!outcome.module_stderr.empty()) {
        json["module_stderr"] = outcome.module_stderr;
    }
    return json;
}

// Rounds to whole nanoseconds before scaling to milliseconds, which leaves at most about six
// meaningful decimals: 0.0012345678 s is 1234567.8 ns, rounded to 1234568 and recorded as
// 1.234568.
double recorded_milliseconds(double seconds) noexcept {
    return std::round(seconds * 1e9) / 1e6;
}

} // namespace vek::host
