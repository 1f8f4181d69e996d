// `vek-host generate`: draws the challenge of a seed and a track with the generator of the plain
// build and writes it as DIMACS CNF or JSON, to standard output or to a file that appears only
// once it is complete.
#include "challenges/satisfiability/track_text.h"
#include "core/failure_payload.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/io/buffered_output.h"
#include "host/vek-host/io/challenge_source.h"
#include "host/vek-host/io/default_seed.h"
#include "host/vek-host/io/drawn_literals.h"
#include "host/vek-host/io/instance_formats.h"
#include "host/vek-host/io/replacing_file.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/sys/errors.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vek::host {
namespace {

// The parse fills these fields and the action reads them afterwards. An empty seed means that the
// option was left out, since the parser refuses an empty value for it.
struct GenerateOptions {
    std::string seed;
    std::string track = std::string(kDefaultTrack);
    std::string format = "dimacs";
    std::optional<std::string> output;
    std::string memory_limit;
};

// Every format other than "json" is written as DIMACS; the option's IsMember check keeps other
// words from getting this far.
void write_format(const DrawnLiterals& challenge, const challenges::satisfiability::Track& track,
                  const std::string& format, BufferedOutput& output) {
    if (format == "json") {
        write_json(challenge, output);
    } else {
        write_dimacs(challenge, track, output);
    }
    // Flushed here, before write_instance commits the file, so that no text is still waiting in
    // the buffer when the file takes its final name.
    output.flush();
}

void write_instance(const DrawnLiterals& challenge, const challenges::satisfiability::Track& track,
                    const GenerateOptions& options) {
    if (!options.output) {
        BufferedOutput output(STDOUT_FILENO, "standard output");
        write_format(challenge, track, options.format, output);
        return;
    }
    // An output that is present but empty is refused instead of being taken for standard output.
    if (options.output->empty()) {
        throw OutputError("the output file name is empty");
    }
    // The file is declared before the buffer that writes to its descriptor, so the buffer is
    // destroyed first. An exception thrown while writing skips the commit below, and the requested
    // name does not receive a partial instance.
    ReplacingFile file(*options.output);
    BufferedOutput output(file.descriptor(), "'" + file.path() + "'");
    write_format(challenge, track, options.format, output);
    file.commit();
}

// Gives every failure caught in run_generate the same form and the same exit status, whether it
// came from an option or from writing.
int report(const std::string& message) {
    std::fprintf(stderr, "vek-host generate: %s\n", shown_message(message).c_str());
    return kUsageError;
}

// Seed and track are parsed first and the challenge is drawn in full before an output is opened,
// so a bad option or a failed draw leaves an existing output file as it was. Exceptions not listed
// here, std::bad_alloc among them, pass on to main, which has its own message and status for
// running out of memory.
int run_generate(const GenerateOptions& options) {
    try {
        challenges::satisfiability::Seed seed = seed_option("--seed", options.seed);
        challenges::satisfiability::Track track =
            challenges::satisfiability::parse_track_text(options.track);
        warn_if_ratio_looks_per_variable("--track", track);
        DrawnLiterals challenge = draw_literals(seed, track);
        write_instance(challenge, track, options);
        return 0;
    } catch (const std::invalid_argument& error) {
        return report(error.what());
    } catch (const InputError& error) {
        return report(error.what());
    } catch (const core::Failure& failure) {
        return report("cannot generate the challenge: " + std::string(failure.message.view()));
    } catch (const OutputError& error) {
        return report(error.what());
    }
}

} // namespace

CommandAction add_generate_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "generate", "Draw the challenge of a seed and a track, as DIMACS CNF or JSON");
    // Shared because the parser's bindings and the returned action both use the options after this
    // function has returned. The action's lambda holds the owning copy, which also keeps alive the
    // memory_limit text that command_action refers to. The action must therefore be kept until the
    // parse is over.
    auto options = std::make_shared<GenerateOptions>();
    command
        ->add_option("--seed", options->seed,
                     "The challenge seed: " + std::string(kSeedArgumentForms) +
                         " (default: " + std::string(kDefaultSeedText) + ")")
        ->check(non_empty_value());
    command
        ->add_option("--track", options->track,
                     "num_variables=N,clause_ratio=R (default: " + std::string(kDefaultTrack) + ")")
        ->check(non_empty_value());
    command->add_option("--format", options->format, "Output form (default dimacs)")
        ->check(CLI::IsMember({"dimacs", "json"}));
    command->add_option("--output", options->output, "Output file (default standard output)");
    add_memory_limit_option(*command, options->memory_limit);
    return command_action(*command, options->memory_limit,
                          [options] { return run_generate(*options); });
}

} // namespace vek::host
