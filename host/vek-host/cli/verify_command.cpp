// `vek-host verify`: checks a solution against a challenge: one value per variable, and every
// clause satisfied. The solution comes in its text form, or as a model in the SAT competition's
// output form (what `solve --competition` and other solvers print), from a file or standard
// input.
#include "host/vek-host/cli/challenge_flags.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/competition_model.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/io/input_file.h"
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/io/verification.h"
#include "host/vek-host/run/challenge_report.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <iostream>
#include <memory>

namespace vek::host {
namespace {

struct VerifyOptions {
    ChallengeOptions challenge;
    std::string solution;
    std::string solution_file;
    // A file of either form; "-" is standard input.
    std::string model_file;
    bool quiet = false;
    std::string memory_limit;
};

std::string trimmed(const std::string& content) {
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t begin = content.find_first_not_of(kSpace);
    std::size_t end = content.find_last_not_of(kSpace);
    return begin == std::string::npos ? std::string() : content.substr(begin, end - begin + 1);
}

// The whole of a file or of standard input ("-"), within the memory limit.
std::string read_model_file(const std::string& path) {
    FormulaInput input(path, "--model");
    std::string content;
    for (std::string_view chunk = input.text().next(); !chunk.empty();
         chunk = input.text().next()) {
        check_memory_limit("--model: reading " + input.name(), content.size() + chunk.size());
        content.append(chunk);
    }
    return content;
}

// The given solution's text, of either form.
std::string solution_text(const VerifyOptions& options) {
    if (!options.model_file.empty()) {
        return trimmed(read_model_file(options.model_file));
    }
    if (!options.solution_file.empty()) {
        return trimmed(read_input_file(options.solution_file, "--solution-file"));
    }
    return options.solution;
}

// The assignment the text gives, or why it gives none.
struct GivenAssignment {
    std::vector<std::uint8_t> values;
    std::string refusal;
};

GivenAssignment given_assignment(const std::string& text, const FlatChallenge& challenge) {
    if (is_competition_output(text)) {
        CompetitionModel model = read_competition_model(text, challenge.num_variables);
        return {model.assignment.value_or(std::vector<std::uint8_t>()), model.refusal};
    }
    return {decode_solution(text, challenge.num_variables), ""};
}

std::string clause_text(std::span<const std::int32_t> clause) {
    std::string text = "[";
    for (std::size_t i = 0; i < clause.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(clause[i]);
    }
    return text + "]";
}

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
        return "invalid: clause " + std::to_string(verdict.first_unsatisfied + 1) + " " +
               clause_text(challenge.clause(verdict.first_unsatisfied)) + " is not satisfied (" +
               std::to_string(verdict.unsatisfied_clauses) + " of " +
               count_of(challenge.num_clauses(), "clause", "clauses") + " are not)";
    }
    return "invalid";
}

int run_verify(const VerifyOptions& options) {
    std::string text = solution_text(options);
    // A text that is plainly not a solution is refused before the challenge is read; the
    // challenge then bounds what the text may decompress to.
    bool competition = is_competition_output(text);
    if (!competition) {
        check_solution_form(text);
    }
    LoadedChallenge loaded = load_challenge(options.challenge);
    GivenAssignment given = given_assignment(text, loaded.challenge);
    if (!given.refusal.empty()) {
        if (!options.quiet) {
            LabelledLines lines(std::cout);
            print_challenge(lines, loaded);
            lines.line("verdict", "invalid: " + given.refusal);
        }
        return kExitNotSolved;
    }
    Verdict verdict = check_assignment(loaded.challenge, given.values);
    if (options.quiet) {
        return verdict.satisfies() ? kExitSolved : kExitNotSolved;
    }
    LabelledLines lines(std::cout);
    print_challenge(lines, loaded);
    lines.line(competition ? "model" : "solution",
               count_of(given.values.size(), "value", "values"));
    lines.line("verdict", verdict_text(verdict, loaded.challenge));
    return verdict.satisfies() ? kExitSolved : kExitNotSolved;
}

} // namespace

CommandAction add_verify_command(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("verify", "Check a solution in its text form against a challenge");
    auto options = std::make_shared<VerifyOptions>();
    add_challenge_options(*command, options->challenge);
    CLI::Option* solution = command->add_option("--solution", options->solution,
                                                "The solution's text form, as solve prints it");
    CLI::Option* file = command
                            ->add_option("--solution-file", options->solution_file,
                                         "Read the solution's text form from this file")
                            ->check(non_empty_path());
    CLI::Option* model =
        command
            ->add_option("--model", options->model_file,
                         "Read the solution from this file (- standard input), in its text form "
                         "or as a model in the SAT competition's output form: 's SATISFIABLE' "
                         "and 'v' lines, as solve --competition prints them")
            ->check(non_empty_path());
    add_memory_limit_option(*command, options->memory_limit);
    solution->excludes(file)->excludes(model);
    file->excludes(model);
    command->add_flag("--quiet", options->quiet, "Print nothing; the exit status tells");
    command->footer("The solution: --solution, --solution-file or --model; with none of them, "
                    "standard input when that is a pipe or a regular file.\n\nExit status: 0 "
                    "valid, 1 invalid, 2 bad usage or input.");
    return command_action(*command, options->memory_limit, [options, solution, file, model] {
        if (solution->count() == 0 && file->count() == 0 && model->count() == 0) {
            if (!standard_input_redirected()) {
                throw InputError("verify: give the solution with --solution, --solution-file or "
                                 "--model, or on standard input");
            }
            options->model_file = "-";
        }
        if (options->model_file == "-" &&
            (options->challenge.formula_file == "-" || options->challenge.dimacs_file == "-" ||
             options->challenge.challenge_file == "-")) {
            throw InputError("verify: the challenge and the solution cannot both come from "
                             "standard input");
        }
        return run_verify(*options);
    });
}

} // namespace vek::host
