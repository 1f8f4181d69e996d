// `vek-host batch`: many challenges of one track, from seeds derived from a first seed. J worker
// processes draw the challenges, and each solves every challenge it draws in a child process of
// its own, as solve does, and checks the answer; the tool gathers the results and summarises.
#include "host/vek-host/batch_call.h"
#include "host/vek-host/batch_progress.h"
#include "host/vek-host/batch_seeds.h"
#include "host/vek-host/batch_tally.h"
#include "host/vek-host/challenge_source.h"
#include "host/vek-host/commands.h"
#include "host/vek-host/input_error.h"
#include "host/vek-host/module_options.h"
#include "host/vek-host/module_process.h"
#include "host/vek-host/report_text.h"
#include "host/vek-host/seed_hex.h"
#include "host/vek-host/worker_pool.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vek::host {
namespace {

namespace sat = challenges::satisfiability;
using Json = nlohmann::ordered_json;

// The command line's values as the parser leaves them; run_batch turns the texts of the track and
// the first seed into their types.
struct BatchOptions {
    std::string track;
    std::uint64_t seeds = 0;
    std::string first_seed;
    // hardware_concurrency() may return 0 when the count is unknown, and the max then makes it one
    // job.
    std::size_t jobs = std::max(1u, std::thread::hardware_concurrency());
    ModuleOptions module;
    bool json = false;
};

struct Summary {
    sat::Seed first_seed{};
    BatchTally tally;
    double elapsed_seconds = 0;
};

// Runs one batch and gathers its results. An object is good for a single run(), which moves the
// summary out at its end, and it keeps a reference to the options, which must outlive it.
class Batch {
public:
    // Progress goes to stderr, so that stdout carries nothing but results and can be piped while
    // the progress is still shown.
    Batch(const BatchOptions& options, sat::Track track, sat::Seed first_seed)
        : options_(options), track_(track), first_seed_(first_seed),
          progress_(std::cerr, options.seeds, ::isatty(STDERR_FILENO) == 1) {
        summary_.first_seed = first_seed;
    }

    // Hands the pool two callbacks, one that makes the line of an index and one that takes the
    // finished line in. The clock starts before the workers do, so the elapsed time includes
    // starting them.
    Summary run() {
        std::uint64_t start = monotonic_ns();
        run_in_workers(
            options_.seeds, options_.jobs,
            [&](std::uint64_t index) {
                return solve_batch_call(options_.module, track_, first_seed_, index);
            },
            [&](std::uint64_t index, std::string line) {
                return received(index, std::move(line), start);
            });
        progress_.finish();
        // Thrown only after the progress display is finished. A load failure therefore ends the
        // batch with an error and no summary, even if other calls had already been tallied.
        if (load_failure_) {
            throw InputError(*load_failure_);
        }
        summary_.elapsed_seconds = static_cast<double>(monotonic_ns() - start) * 1e-9;
        return std::move(summary_);
    }

private:
    // Takes in one call's line, in whatever order the calls end. A load failure is kept for run()
    // to throw and gives false; any other line is tallied and gives true.
    bool received(std::uint64_t index, std::string line, std::uint64_t start) {
        Json call = Json::parse(line);
        if (call.contains("load_failure")) {
            load_failure_ = call["load_failure"].get<std::string>();
            return false;
        }
        summary_.tally.add(index, call);
        if (options_.json) {
            // The line can be moved away here because `call` was parsed from it above and holds
            // its own copy of the data.
            pending_lines_[index] = std::move(line);
            print_lines_in_order();
        }
        // Comes after the tally has taken the call, so the counts shown include it.
        progress_.update(summary_.tally.counts(),
                         static_cast<double>(monotonic_ns() - start) * 1e-9);
        return true;
    }

    // Lines come out in seed order whatever order the calls end in, so that two runs of the
    // same batch print the same lines (but for wall times).
    void print_lines_in_order() {
        while (!pending_lines_.empty() && pending_lines_.begin()->first == next_line_) {
            std::cout << pending_lines_.begin()->second << '\n';
            pending_lines_.erase(pending_lines_.begin());
            ++next_line_;
        }
        // Flushed at each call, so that a reader of a pipe gets the lines while the batch is still
        // running.
        std::cout << std::flush;
    }

    const BatchOptions& options_;
    sat::Track track_;
    sat::Seed first_seed_;
    BatchProgress progress_;
    Summary summary_;
    // Lines that ended ahead of a lower index, used only with --json. One slow call holds back all
    // later lines, so this can grow to nearly the whole batch.
    std::map<std::uint64_t, std::string> pending_lines_;
    std::uint64_t next_line_ = 0;
    std::optional<std::string> load_failure_;
};

// Pads a cell with spaces to 16 characters; the max keeps a longer text whole where a plain resize
// would cut it.
std::string column(std::string text) {
    constexpr std::size_t kWidth = 16;
    text.resize(std::max(text.size(), kWidth), ' ');
    return text;
}

// One row under the p50, p90 and max headings. Without values it says so instead of showing zeros,
// and the last cell is not padded, which avoids trailing spaces.
template <class T>
std::string percentile_row(const std::optional<Percentiles<T>>& values, std::string (*show)(T)) {
    if (!values) {
        return "none: no call returned";
    }
    return column(show(values->p50)) + column(show(values->p90)) + show(values->max);
}

std::string fuel_text(std::int64_t fuel) {
    return std::to_string(fuel);
}
// format_duration is given seconds, so 1500 ms is passed on as 1.5.
std::string wall_text(double ms) {
    return format_duration(ms * 1e-3);
}

// The report for people. A line with an empty label continues the one above it, as the seed rule
// does for the first seed.
void print_summary(const BatchOptions& options, const Summary& summary) {
    const BatchCounts& counts = summary.tally.counts();
    LabelledLines lines(std::cout);
    lines.line("batch", count_of(options.seeds, "challenge", "challenges") + " on track " +
                            options.track + ", " + std::to_string(options.jobs) + " at a time");
    lines.line("seeds", "first seed " + seed_hex(summary.first_seed));
    lines.line("", std::string(kBatchSeedRule));
    lines.line("solved", std::to_string(counts.solved) + " of " + std::to_string(counts.done) +
                             " (" + format_percent(counts.solved, counts.done) + ")");
    lines.line("not solved", std::to_string(counts.not_solved()));
    lines.line("out of fuel", std::to_string(counts.out_of_fuel));
    lines.line("errors", std::to_string(counts.errors));
    // The detail line appears only when some call ended in an error.
    if (const auto& first_error = summary.tally.first_error()) {
        lines.line("", "the first, at seed index " + std::to_string(first_error->first) + ": " +
                           first_error->second);
    }
    lines.line("elapsed", format_duration(summary.elapsed_seconds));
    lines.line("", column("p50") + column("p90") + "max");
    lines.line("fuel", percentile_row(summary.tally.fuel_consumed(), fuel_text));
    lines.line("wall time", percentile_row(summary.tally.wall_time_ms(), wall_text));
}

void print_summary_json(const BatchOptions& options, const Summary& summary) {
    Json json = {
        {"track", options.track},
        {"seeds", options.seeds},
        {"first_seed", seed_hex(summary.first_seed)},
        {"seed_rule", kBatchSeedRule},
        {"jobs", options.jobs},
        {"fuel_budget", options.module.fuel},
    };
    // Merged after the batch's own arguments, so these come first in the printed object; a key
    // present in both would take the tally's value.
    json.update(summary.tally.figures_json());
    json["elapsed_ms"] = summary.elapsed_seconds * 1e3;
    // The nested braces make an object with the single key "summary", which tells this last line
    // apart from the call lines before it.
    std::cout << Json{{"summary", json}}.dump() << '\n';
}

// The track and seed are converted before any worker starts. The exit status depends on errors
// alone: a batch that solves 0 of 100 without an error still returns kExitSolved.
int run_batch(const BatchOptions& options) {
    sat::Track track = track_option(options.track);
    sat::Seed first_seed = seed_option("--first-seed", options.first_seed);
    Summary summary = Batch(options, track, first_seed).run();
    if (options.json) {
        print_summary_json(options, summary);
    } else {
        print_summary(options, summary);
    }
    return summary.tally.counts().errors == 0 ? kExitSolved : kExitNotSolved;
}

} // namespace

// Registers the subcommand and returns the action to run once the command line has been parsed.
// The action gives -1 when another subcommand was chosen, a value outside the exit statuses in the
// footer.
CommandAction add_batch_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "batch", "Solve many challenges of one track in parallel processes and summarise");
    // Shared because the parser writes into these fields after this function has returned; the
    // returned action holds a reference that keeps them alive.
    auto options = std::make_shared<BatchOptions>();
    command->add_option("--track", options->track, "The track, e.g. " + std::string(kDefaultTrack))
        ->required();
    // The range starts at 1, so a batch given on the command line has at least one challenge.
    command->add_option("--seeds", options->seeds, "How many challenges")
        ->required()
        ->check(CLI::Range(std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()));
    command->add_option("--first-seed", options->first_seed,
                        "Seed of challenge 0, 64 hex digits (default: all zero); " +
                            std::string(kBatchSeedRule));
    command->add_option("--jobs", options->jobs, "Processes at a time (default: one per core)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{4096}));
    add_module_options(*command, options->module);
    command->add_flag("--json", options->json,
                      "Print one JSON line per challenge, in seed order, then a summary line");
    command->footer("Exit status: 0 every call ran (whatever the solve rate), 1 some call ended "
                    "in an error, 2 bad usage or input.");
    return [command, options]() -> int {
        if (!command->parsed()) {
            return -1;
        }
        return run_batch(*options);
    };
}

} // namespace vek::host
