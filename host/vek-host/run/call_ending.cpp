/*
 * Works out how a call ended by weighing three kinds of evidence in a fixed order: the report the
 * process wrote, the flags the tool set when it ended the process itself, and the wait status. The
 * order matters because several can hold at once. The module's output is kept for every ending,
 * and is searched for a signature only when the fuel ran out.
 */
#include "host/vek-host/run/call_ending.h"

#include "host/vek-host/run/call_body.h"
#include "host/vek-host/run/child_report.h"
#include "host/vek-host/sys/interruption.h"

#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace vek::host {
namespace {

// The status the module's fuel exhaustion ends its process with.
constexpr int kOutOfFuelStatus = 87;
// The leading newline ties the match to the start of a line, so the same words in the middle of a
// line are not taken for the signature.
constexpr std::string_view kSignatureLine = "\nRuntime signature: ";

// Searches from the end, so that the last such line counts when the module's output holds several.
// Output ending in "\nRuntime signature: 42\n" gives 42.
std::optional<std::uint64_t> signature_from(std::string_view output) {
    std::size_t at = output.rfind(kSignatureLine);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = output.substr(at + kSignatureLine.size());
    std::uint64_t value = 0;
    std::size_t count = 0;
    for (; count < digits.size() && digits[count] >= '0' && digits[count] <= '9'; ++count) {
        value = value * 10 + static_cast<std::uint64_t>(digits[count] - '0');
    }
    // The newline after the digits is required: without it the line may have been cut short, and a
    // shortened number would pass for a whole one.
    if (count == 0 || count > 20 || count == digits.size() || digits[count] != '\n') {
        return std::nullopt;
    }
    return value;
}

std::string describe_end(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return "the module's process was killed by signal " + std::to_string(signal) + " (" +
               ::strsignal(signal) + ")";
    }
    return "the module's process exited with status " + std::to_string(WEXITSTATUS(status)) +
           " before the call returned";
}

} // namespace

RunOutcome call_ending(std::string_view report_bytes, std::string module_stdout,
                       std::string module_stderr, const ProcessEnd& end) {
    RunOutcome outcome;
    outcome.module_stdout = std::move(module_stdout);
    outcome.module_stderr = std::move(module_stderr);
    ChildReport report = decode_child_report(report_bytes);
    // A process that ended before it reported a start has no start time; taking the closing time
    // instead makes the wall time below zero seconds.
    std::uint64_t start_ns = report.start_ns.value_or(end.closed_ns);
    int status = end.status;
    // Both signs are needed, the refused request in the report and the agreed exit status: neither
    // alone makes the ending out_of_memory.
    if (report.out_of_memory && WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
        outcome.ending = RunOutcome::Ending::out_of_memory;
        outcome.refused_request = *report.out_of_memory;
    } else if (report.returned) {
        // A returned call outranks an interruption or a passed deadline: once its report is there,
        // the result stands, however the process ended afterwards.
        outcome.ending = RunOutcome::Ending::returned;
        outcome.call = std::move(report.returned->outcome);
        outcome.figures = report.returned->figures;
        outcome.heap = report.returned->heap;
        outcome.wall_seconds = static_cast<double>(report.returned->end_ns - start_ns) * 1e-9;
        // Leaves here because the wall time is already set from the call's own end; the last lines
        // would replace it with the later moment at which the tool saw the process close.
        return outcome;
    } else if (end.interrupted) {
        outcome.ending = RunOutcome::Ending::crashed;
        outcome.failure = "the call was interrupted by " + signal_name(interruption_signal()) +
                          ", and its process was ended";
    } else if (end.timed_out) {
        outcome.ending = RunOutcome::Ending::timed_out;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfFuelStatus) {
        outcome.ending = RunOutcome::Ending::out_of_fuel;
        // Reads the outcome's copy: the parameter module_stdout has been moved from by now.
        outcome.exhaustion_signature = signature_from(outcome.module_stdout);
    } else {
        outcome.ending = RunOutcome::Ending::crashed;
        outcome.failure = describe_end(status);
    }
    outcome.wall_seconds = static_cast<double>(end.closed_ns - start_ns) * 1e-9;
    return outcome;
}

} // namespace vek::host
