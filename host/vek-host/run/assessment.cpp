/*
 * Turns the way a call ended into a status, and the status into the name and the exit status the
 * tool gives out. An ending inside the call maps straight to its status and leaves the verdict and
 * the fuel figure unset. Only a returned call has its last report checked against the challenge,
 * and that check, not the module's word, decides between solved and not solved.
 */
#include "host/vek-host/run/assessment.h"

#include <algorithm>

namespace vek::host {

Assessment assess(const FlatChallenge& challenge, std::int64_t fuel_budget,
                  const RunOutcome& outcome) {
    Assessment assessment;
    switch (outcome.ending) {
    case RunOutcome::Ending::out_of_fuel:
        assessment.status = Assessment::Status::out_of_fuel;
        break;
    case RunOutcome::Ending::timed_out:
        assessment.status = Assessment::Status::timed_out;
        break;
    case RunOutcome::Ending::out_of_memory:
        assessment.status = Assessment::Status::out_of_memory;
        break;
    case RunOutcome::Ending::crashed:
        assessment.status = Assessment::Status::error;
        break;
    // With a budget of 1000 and 400 left, 600 is consumed. The figure is set before the verdict is
    // chosen, so a call that returned with an error message still has one.
    case RunOutcome::Ending::returned:
        // The module only ever subtracts from the budget, so this cannot overflow.
        assessment.fuel_consumed = fuel_budget - outcome.figures.fuel_remaining;
        if (!outcome.call.reports.empty()) {
            const std::vector<std::uint8_t>& last = outcome.call.reports.back();
            assessment.last_report = check_assignment(challenge, last);
            // An empty report also counts as all false, since all_of holds for an empty range.
            assessment.last_report_all_false = std::all_of(
                last.begin(), last.end(), [](std::uint8_t value) { return value == 0; });
        }
        // The error message is looked at first: a call that reported a model and then returned an
        // error ends as error, although last_report still holds the satisfying verdict.
        if (outcome.call.error_message) {
            assessment.status = Assessment::Status::error;
        } else if (assessment.last_report && assessment.last_report->satisfies()) {
            assessment.status = Assessment::Status::solved;
        } else {
            assessment.status = Assessment::Status::not_solved;
        }
        break;
    }
    return assessment;
}

std::string_view status_name(Assessment::Status status) noexcept {
    switch (status) {
    case Assessment::Status::solved:
        return "solved";
    case Assessment::Status::not_solved:
        return "not_solved";
    case Assessment::Status::out_of_fuel:
        return "out_of_fuel";
    case Assessment::Status::timed_out:
        return "timed_out";
    case Assessment::Status::out_of_memory:
        return "out_of_memory";
    case Assessment::Status::error:
        return "error";
    }
    // The switch has no default, so that a compiler can warn about an enumerator without a name;
    // this return serves only a value outside the enumeration.
    return "error";
}

int exit_status(Assessment::Status status) noexcept {
    switch (status) {
    case Assessment::Status::solved:
        return kExitSolved;
    case Assessment::Status::out_of_fuel:
        return kExitOutOfFuel;
    case Assessment::Status::out_of_memory:
        return kExitOutOfMemory;
    // These three share one exit status; a caller that must tell them apart needs the name from
    // status_name.
    case Assessment::Status::not_solved:
    case Assessment::Status::timed_out:
    case Assessment::Status::error:
        return kExitNotSolved;
    }
    return kExitNotSolved;
}

} // namespace vek::host
