// `vek-host solve`: one challenge, solved by the module in a process of its own, then judged by
// the host: the last report is checked against every clause, and the call's fuel, signature and
// memory are shown.
#include "host/vek-host/cli/challenge_flags.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/ignored_settings_notice.h"
#include "host/vek-host/cli/module_flags.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/buffered_output.h"
#include "host/vek-host/io/competition_output.h"
#include "host/vek-host/io/replacing_file.h"
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/run/assessment.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/challenge_report.h"
#include "host/vek-host/run/module_memory_floor.h"
#include "host/vek-host/run/record_format.h"
#include "host/vek-host/run/run_report.h"
#include "host/vek-host/run/single_call.h"
#include "host/vek-host/sys/interruption.h"

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace vek::host {
namespace {

struct SolveOptions {
    ChallengeOptions challenge;
    ModuleOptions module;
    bool json = false;
    bool competition = false;
    bool quiet = false;
    std::string solution_output;
};

// The solution's text form and a line feed, in a file that appears only when the call solved.
void write_solution(ReplacingFile& file, const std::string& solution) {
    BufferedOutput output(file.descriptor(), "'" + file.path() + "'");
    output.append(solution);
    output.append("\n");
    output.flush();
    file.commit();
}

void print_report(std::ostream& out, const LoadedChallenge& loaded, const RunReport& run,
                  const std::optional<std::string>& solution) {
    LabelledLines lines(out);
    print_challenge(lines, loaded);
    print_run(lines, run);
    if (solution) {
        lines.line("solution", *solution);
    }
}

// The report as comment lines (unless quiet), then the status line and the model; returns the
// exit status of the form. A failed call keeps its own status.
int print_competition(const SolveOptions& options, const LoadedChallenge& loaded,
                      const RunReport& run) {
    if (!options.quiet) {
        std::ostringstream report;
        print_report(report, loaded, run, std::nullopt);
        write_comment_lines(std::cout, report.str());
    }
    switch (run.assessment.status) {
    case Assessment::Status::solved:
        write_satisfiable(std::cout, run.outcome.call.reports.back());
        return kExitSatisfiable;
    case Assessment::Status::error:
        write_unknown(std::cout);
        return exit_status(run.assessment.status);
    case Assessment::Status::not_solved:
    case Assessment::Status::out_of_fuel:
    case Assessment::Status::out_of_memory:
    case Assessment::Status::timed_out:
        break;
    }
    write_unknown(std::cout);
    return kExitUnknown;
}

int run_solve(SolveOptions& options) {
    LoadedChallenge loaded = load_challenge(options.challenge);
    check_module_memory_floor(loaded.challenge);
    // Made before the call, so that a path that cannot be written is refused at once.
    std::optional<ReplacingFile> solution_file;
    if (!options.solution_output.empty()) {
        solution_file.emplace(options.solution_output);
    }
    // After the input's checks: bad input is refused as such whatever the module file is. Only
    // the JSON form names the build.
    if (options.json) {
        identify_module(options.module);
    } else {
        check_module_readable(options.module);
    }
    // An interrupt is answered with the report of the call it ended (in the competition form
    // with "s UNKNOWN"), as the SAT solvers do, before the signal ends the process.
    InterruptionWatch watch;
    RunOutcome outcome = run_single_call(loaded.challenge, options.module);
    Assessment assessment = assess(loaded.challenge, options.module.fuel, outcome);
    IgnoredSettingsNotice settings_notice(options.module.hyperparameters);
    settings_notice.after_call(status_name(assessment.status));
    std::optional<std::string> solution;
    if (assessment.status == Assessment::Status::solved) {
        solution = encode_solution(outcome.call.reports.back());
        if (solution_file) {
            write_solution(*solution_file, *solution);
        }
    }
    RunReport run{loaded.challenge, options.module.fuel, outcome, assessment};
    if (options.competition) {
        int status = print_competition(options, loaded, run);
        settings_notice.print_if_due();
        end_if_interrupted();
        return status;
    }
    if (options.json) {
        nlohmann::ordered_json json = record_head(kSolveRecord);
        json["challenge"] = challenge_json(loaded);
        json.update(build_json(options.module));
        json.update(run_json(run));
        json["solution"] = solution ? nlohmann::ordered_json(*solution) : nlohmann::ordered_json();
        std::cout << json.dump() << '\n';
    } else if (!options.quiet) {
        print_report(std::cout, loaded, run, solution);
    }
    settings_notice.print_if_due();
    end_if_interrupted();
    return exit_status(assessment.status);
}

} // namespace

CommandAction add_solve_command(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("solve", "Solve one challenge through the module and check its answer");
    auto options = std::make_shared<SolveOptions>();
    options->challenge.formula_from_redirected_input = true;
    add_challenge_options(*command, options->challenge);
    add_module_options(*command, options->module);
    CLI::Option* json =
        command->add_flag("--json", options->json, "Print one JSON object instead of the report");
    command
        ->add_flag("--competition", options->competition,
                   "SAT competition output: the report as 'c' lines, then 's SATISFIABLE' and the "
                   "model as 'v' lines, or 's UNKNOWN'; exit status 10 or 0")
        ->excludes(json);
    command->add_flag("-q,--quiet", options->quiet,
                      "Print no report (with --competition: only the 's' and 'v' lines)");
    command
        ->add_option("--solution-output", options->solution_output,
                     "Also write the solution's text form to this file (only when solved)")
        ->check(non_empty_path());
    command->footer(
        "With no FILE, --dimacs, --challenge or --track, the formula is read from standard input "
        "when that is a pipe or a regular file, and the default challenge is drawn otherwise (a "
        "terminal, say).\n\n"
        "Exit status: 0 solved, 1 not solved (or timed out, or the call failed), 2 bad "
        "usage or input, 3 out of fuel, 4 out of memory (the module's request went beyond "
        "--memory-limit). With --competition: 10 satisfiable, 0 "
        "unknown, 1 the call failed, 2 bad usage or input.");
    return command_action(*command, options->module.memory_limit,
                          [options] { return run_solve(*options); });
}

} // namespace vek::host
