// `vek-host verify`: checks a solution, given in its text form, against a challenge: one value
// per variable, and every clause satisfied.
#include "host/vek-host/challenge_report.h"
#include "host/vek-host/challenge_source.h"
#include "host/vek-host/commands.h"
#include "host/vek-host/input_error.h"
#include "host/vek-host/input_file.h"
#include "host/vek-host/memory_limit_option.h"
#include "host/vek-host/option_checks.h"
#include "host/vek-host/solution_codec.h"
#include "host/vek-host/verification.h"

#include <iostream>
#include <memory>

namespace vek::host {
namespace {

// The values the command line parser fills in. They are read only when the command runs, after
// parsing is complete.
struct VerifyOptions {
    ChallengeOptions challenge;
    std::string solution;
    std::string solution_file;
    bool quiet = false;
    std::string memory_limit;
};

// Trims white space at both ends, such as the newline an editor leaves behind, but keeps any
// inside the text. A file of nothing but white space gives an empty string.
std::string read_solution_file(const std::string& path) {
    std::string content = read_input_file(path, "--solution-file");
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t begin = content.find_first_not_of(kSpace);
    std::size_t end = content.find_last_not_of(kSpace);
    // Both positions are inclusive, hence the + 1: in "\nab\n" begin is 1 and end is 2, so two
    // characters are taken.
    return begin == std::string::npos ? std::string() : content.substr(begin, end - begin + 1);
}

// Writes the literals as the challenge holds them, such as "[1, -3, 4]"; an empty clause gives
// "[]".
std::string clause_text(std::span<const std::int32_t> clause) {
    std::string text = "[";
    for (std::size_t i = 0; i < clause.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(clause[i]);
    }
    return text + "]";
}

// Which fields of the verdict mean something depends on its kind: for a wrong length, position is
// the number of values given, while first_unsatisfied is set only when a clause failed.
std::string verdict_text(const Verdict& verdict, const FlatChallenge& challenge) {
    switch (verdict.kind) {
    case Verdict::Kind::satisfies:
        return "valid: the solution satisfies all " +
               count_of(challenge.num_clauses(), "clause", "clauses");
    case Verdict::Kind::wrong_length:
        return "invalid: the solution holds " + count_of(verdict.position, "value", "values") +
               ", but the challenge has " +
               count_of(challenge.num_variables, "variable", "variables");
    case Verdict::Kind::invalid_value:
        break; // the text form carries only 0 and 1
    case Verdict::Kind::unsatisfied:
        // Clauses are indexed from 0 but reported from 1, so index 0 is shown as clause 1.
        return "invalid: clause " + std::to_string(verdict.first_unsatisfied + 1) + " " +
               clause_text(challenge.clause(verdict.first_unsatisfied)) + " is not satisfied (" +
               std::to_string(verdict.unsatisfied_clauses) + " of " +
               count_of(challenge.num_clauses(), "clause", "clauses") + " are not)";
    }
    return "invalid";
}

// Runs the check from text to exit status. The memory limit is applied before any input is read,
// so that it covers reading the files and decoding as well. Bad input leaves by exception, while a
// well-formed solution that fails the check is an ordinary result with its own exit status.
int run_verify(const VerifyOptions& options) {
    apply_memory_limit(options.memory_limit);
    // An empty file name selects the text given with --solution.
    std::string text = options.solution_file.empty() ? options.solution
                                                     : read_solution_file(options.solution_file);
    // A text that is plainly not a solution is refused before the challenge is read; the
    // challenge then bounds what the text may decompress to.
    check_solution_form(text);
    LoadedChallenge loaded = load_challenge(options.challenge);
    std::vector<std::uint8_t> assignment = decode_solution(text, loaded.challenge.num_variables);
    Verdict verdict = check_assignment(loaded.challenge, assignment);
    // Returns before anything is printed, with the same status the full report would end in.
    if (options.quiet) {
        return verdict.satisfies() ? kExitSolved : kExitNotSolved;
    }
    LabelledLines lines(std::cout);
    print_challenge(lines, loaded);
    lines.line("solution", count_of(assignment.size(), "value", "values"));
    lines.line("verdict", verdict_text(verdict, loaded.challenge));
    return verdict.satisfies() ? kExitSolved : kExitNotSolved;
}

} // namespace

// Declares the subcommand and returns the action that runs it. Nothing is checked or loaded here,
// as the command line has not been parsed yet.
CommandAction add_verify_command(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("verify", "Check a solution in its text form against a challenge");
    // The parser keeps references to these fields and writes to them after this function has
    // returned. The returned action shares ownership of them, so it has to stay alive until
    // parsing is done.
    auto options = std::make_shared<VerifyOptions>();
    add_challenge_options(*command, options->challenge);
    CLI::Option* solution = command->add_option("--solution", options->solution,
                                                "The solution's text form, as solve prints it");
    CLI::Option* file = command
                            ->add_option("--solution-file", options->solution_file,
                                         "Read the solution's text form from this file")
                            ->check(non_empty_path());
    add_memory_limit_option(*command, options->memory_limit);
    // Giving both options is refused during parsing, so run_verify never has to choose between two
    // solutions.
    solution->excludes(file);
    command->add_flag("--quiet", options->quiet, "Print nothing; the exit status tells");
    command->footer("Exit status: 0 valid, 1 invalid, 2 bad usage or input.");
    return [command, options, solution, file]() -> int {
        if (!command->parsed()) {
            // Tells the caller that another command was chosen; -1 is none of the exit statuses in
            // the footer.
            return -1;
        }
        // Counts the options instead of testing for empty text, so an explicitly empty --solution
        // passes here and is judged by check_solution_form.
        if (solution->count() == 0 && file->count() == 0) {
            throw InputError("verify: give the solution with --solution or --solution-file");
        }
        return run_verify(*options);
    };
}

} // namespace vek::host
