// `vek-host verify`: checks a solution against a challenge: one value per variable, and every
// clause satisfied. The solution comes in its text form, or as a model in the SAT competition's
// output form (what `solve --competition` and other solvers print) or in a result file, from a
// file or standard input.
#include "host/vek-host/cli/challenge_flags.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/io/input_file.h"
#include "host/vek-host/io/solution_reader.h"
#include "host/vek-host/io/verification.h"
#include "host/vek-host/run/challenge_report.h"
#include "host/vek-host/sys/errors.h"

#include <iostream>
#include <memory>
#include <optional>

namespace vek::host {
namespace {

// Filled in by the command line parser and read by run_verify. An empty path means that its option
// was not given, and the two files are told apart by that alone.
struct VerifyOptions {
    ChallengeOptions challenge;
    std::string solution;
    std::string solution_file;
    // A file of either form; "-" is standard input.
    std::string model_file;
    bool quiet = false;
    std::string memory_limit;
};

// Where the solution comes from: the text of --solution, or the file (or standard input) that
// --solution-file or --model names.
class SolutionSource {
public:
    // Picks one source: a model file first, then a solution file, and otherwise the text of
    // --solution, even when that text is empty. A file is opened here, so a failure to open it
    // comes before any work on the challenge.
    explicit SolutionSource(const VerifyOptions& options) {
        bool model = !options.model_file.empty();
        if (!model && options.solution_file.empty()) {
            given_.emplace(options.solution, "--solution");
            storage_ = "--solution";
            return;
        }
        std::string_view option = model ? "--model" : "--solution-file";
        file_ = open_input_file(model ? options.model_file : options.solution_file, option,
                                "a solution");
        storage_ = std::string(option) + ": reading " + file_->name();
    }

    // The constructor sets exactly one of file_ and given_, so given_ holds a text whenever file_
    // is null. The reference points into this object, which must outlive whatever reads from it.
    TextSource& text() noexcept {
        return file_ ? static_cast<TextSource&>(file_->text()) : *given_;
    }
    // The text's name in a refusal by the memory limit.
    const std::string& storage() const noexcept { return storage_; }

private:
    std::optional<TextOfString> given_;
    std::unique_ptr<FormulaInput> file_;
    std::string storage_;
};

// Writes the literals 1, -2, 3 as "[1, -2, 3]" and an empty clause as "[]".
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
        // For this kind, position carries the number of values that the solution holds, not an
        // index.
        return "invalid: the solution holds " + count_of(verdict.position, "value", "values") +
               ", but the challenge has " +
               count_of(challenge.num_variables, "variable", "variables");
    case Verdict::Kind::invalid_value:
        break; // the text form carries only 0 and 1
    case Verdict::Kind::unsatisfied:
        // first_unsatisfied counts from 0 and the message from 1: index 4 is reported as clause 5,
        // followed by its literals and by how many clauses fail in total.
        return "invalid: clause " + std::to_string(verdict.first_unsatisfied + 1) + " " +
               clause_text(challenge.clause(verdict.first_unsatisfied)) + " is not satisfied (" +
               std::to_string(verdict.unsatisfied_clauses) + " of " +
               count_of(challenge.num_clauses(), "clause", "clauses") + " are not)";
    }
    return "invalid";
}

// Returns the exit status for a solution that was judged, valid or not. Errors in the input or the
// options leave as exceptions instead. The source is declared before the reader because the reader
// works on the source's text.
int run_verify(const VerifyOptions& options) {
    SolutionSource source(options);
    // A text that is plainly not a solution is refused before the challenge is read; the
    // challenge then bounds how much more of it is read, and what it may decompress to.
    SolutionReader reader(source.text(), source.storage());
    LoadedChallenge loaded = load_challenge(options.challenge);
    GivenAssignment given = reader.read(loaded.challenge.num_variables);
    // A refusal means that the text gave no assignment to check, so given.values is left alone and
    // the refusal itself becomes the verdict. It counts as an invalid solution, not as bad usage.
    if (!given.refusal.empty()) {
        if (!options.quiet) {
            LabelledLines lines(std::cout);
            print_challenge(lines, loaded);
            lines.line("verdict", "invalid: " + given.refusal);
        }
        return kExitNotSolved;
    }
    Verdict verdict = check_assignment(loaded.challenge, given.values);
    // Returns before LabelledLines is created, so a quiet run writes nothing to standard output.
    if (options.quiet) {
        return verdict.satisfies() ? kExitSolved : kExitNotSolved;
    }
    LabelledLines lines(std::cout);
    print_challenge(lines, loaded);
    // The label follows the form that the reader met, not the option used, since --model accepts
    // the text form too.
    lines.line(reader.competition() ? "model" : "solution",
               count_of(given.values.size(), "value", "values"));
    lines.line("verdict", verdict_text(verdict, loaded.challenge));
    return verdict.satisfies() ? kExitSolved : kExitNotSolved;
}

} // namespace

CommandAction add_verify_command(CLI::App& app) {
    CLI::App* command =
        app.add_subcommand("verify", "Check a solution in its text form against a challenge");
    // The parser keeps references to these fields and writes to them after this function has
    // returned. The action shares ownership, so it must be kept at least until the command line
    // has been parsed.
    auto options = std::make_shared<VerifyOptions>();
    add_challenge_options(*command, options->challenge);
    CLI::Option* solution = command->add_option("--solution", options->solution,
                                                "The solution's text form, as solve prints it");
    CLI::Option* file = command
                            ->add_option("--solution-file", options->solution_file,
                                         "Read the solution's text form from this file (- "
                                         "standard input)")
                            ->check(non_empty_path());
    CLI::Option* model =
        command
            ->add_option("--model", options->model_file,
                         "Read the solution from this file (- standard input), in its text form, "
                         "as a model in the SAT competition's output form ('s SATISFIABLE' and "
                         "'v' lines, as solve --competition prints them), or as minisat's result "
                         "file ('SAT', then the literals ended by 0)")
            ->check(non_empty_path());
    add_memory_limit_option(*command, options->memory_limit);
    // An exclusion works in both directions, so these two statements cover all three pairs and at
    // most one source can be given.
    solution->excludes(file)->excludes(model);
    file->excludes(model);
    command->add_flag("-q,--quiet", options->quiet, "Print nothing; the exit status tells");
    command->footer(
        "The solution: --solution, --solution-file or --model; with none of them, "
        "standard input when that is a pipe, a socket or a regular file.\n\nExit status: 0 "
        "valid, 1 invalid, 2 bad usage or input.");
    return command_action(*command, options->memory_limit, [options, solution, file, model] {
        // The counts are asked, not the strings, so that an empty value given to --solution still
        // counts as a solution and does not send the command to standard input.
        if (solution->count() == 0 && file->count() == 0 && model->count() == 0) {
            if (!standard_input_redirected()) {
                throw InputError("verify: give the solution with --solution, --solution-file or "
                                 "--model, or on standard input");
            }
            // Standard input is treated as --model, not as --solution-file, so that a piped
            // solution may come in any of the forms that --model takes.
            options->model_file = "-";
        }
        // Standard input can be consumed only once. The test comes after the default above, so it
        // also catches a challenge read from "-" with no solution option at all: model_file has
        // just become "-", and the two would compete for the same bytes.
        if ((options->model_file == "-" || options->solution_file == "-") &&
            (options->challenge.formula_file == "-" || options->challenge.dimacs_file == "-" ||
             options->challenge.challenge_file == "-")) {
            throw InputError("verify: the challenge and the solution cannot both come from "
                             "standard input");
        }
        return run_verify(*options);
    });
}

} // namespace vek::host
