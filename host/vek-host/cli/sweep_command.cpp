// `vek-host sweep`: one batch per track over a grid of variable counts and clause ratios, every
// batch from the same first seed by the batch's seed rule, written to a file of JSON lines that
// names each row's track. The calls of all tracks share one pool of worker processes, so that a
// slow track does not leave workers idle; a rerun with the same arguments and output runs only
// the calls that the file does not hold yet. With --shard it runs one shard of every track, as a
// batch's shard: one machine's part of a sweep.
#include "host/vek-host/batch/batch_call.h"
#include "host/vek-host/batch/batch_progress.h"
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/batch_tally.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/sweep_grid.h"
#include "host/vek-host/batch/sweep_output.h"
#include "host/vek-host/cli/batch_seed_flags.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/ignored_settings_notice.h"
#include "host/vek-host/cli/module_flags.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/cli/process_flags.h"
#include "host/vek-host/cli/progress_flags.h"
#include "host/vek-host/io/challenge_source.h"
#include "host/vek-host/io/report_text.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/reuse_probe.h"
#include "host/vek-host/run/worker_pool.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/interruption.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {
namespace {

namespace sat = challenges::satisfiability;
using Json = nlohmann::ordered_json;

struct SweepOptions {
    std::string variables;
    std::string ratios;
    std::uint64_t seeds = 0;
    std::string first_seed;
    std::size_t jobs = 0; // until add_jobs_option's default
    std::string shard;
    ModuleOptions module;
    bool fresh_process = false;
    std::string output;
    ProgressOptions progress;
};

// What a sweep lacks is listed at its start, 16 bytes a call.
constexpr std::uint64_t kMaxSweepCalls = 100'000'000;

std::vector<std::string> track_texts(const std::vector<SweepTrack>& tracks) {
    std::vector<std::string> texts;
    for (const SweepTrack& track : tracks) {
        texts.push_back(track.text);
    }
    return texts;
}

struct Task {
    std::size_t track;
    std::uint64_t index;
};

class Sweep {
public:
    // Opens the output, tallies the calls it holds and lists those it lacks.
    Sweep(const SweepOptions& options, std::vector<SweepTrack> tracks, sat::Seed first_seed,
          std::optional<BatchShard> shard, const Json& header)
        : options_(options), tracks_(std::move(tracks)), first_seed_(first_seed), shard_(shard),
          tallies_(tracks_.size()), settings_notice_(options.module.hyperparameters),
          output_(options.output, header, track_texts(tracks_), options.seeds, shard,
                  [this](std::size_t track, std::uint64_t index, const Json& call) {
                      tallies_[track].add(index, call);
                  }) {
        const BatchShard part = shard_.value_or(BatchShard{});
        for (std::size_t track = 0; track < tracks_.size(); ++track) {
            for (std::uint64_t k = 0; k < calls_per_track(); ++k) {
                if (!output_.has_call(track, part.seed_index(k))) {
                    missing_.push_back({track, part.seed_index(k)});
                }
            }
            summarise_if_done(track);
        }
    }

    // The calls of each track that this sweep runs: its seeds, or its shard's share of them.
    std::uint64_t calls_per_track() const noexcept {
        return shard_.value_or(BatchShard{}).size(options_.seeds);
    }
    const std::optional<BatchShard>& shard() const noexcept { return shard_; }

    std::uint64_t missing() const noexcept { return missing_.size(); }
    // The calls this run has completed.
    std::uint64_t ran() const noexcept { return this_run_.counts().done; }

    void run() {
        std::optional<BatchProgress> progress =
            BatchProgress::on_standard_error(missing_.size(), options_.progress, "sweep");
        std::uint64_t start = monotonic_ns();
        if (!options_.fresh_process) {
            prove_served_calls(options_.module);
        }
        run_in_workers(
            missing_.size(), options_.jobs,
            [&](std::uint64_t task) {
                return encode_batch_call_result(
                    solve_batch_call(options_.module, call_input(missing_[task])));
            },
            [&](std::uint64_t task, std::string bytes) {
                BatchCallResult result = decode_batch_call_result(bytes);
                if (!result.load_failure.empty()) {
                    load_failure_ = std::move(result.load_failure);
                    return false;
                }
                received(missing_[task], Json::parse(result.line));
                if (progress) {
                    progress->update(this_run_.counts(),
                                     static_cast<double>(monotonic_ns() - start) * 1e-9);
                }
                return true;
            },
            [&](std::uint64_t task, const std::string& why) {
                return encode_batch_call_result(
                    failed_batch_call(options_.module, call_input(missing_[task]), why));
            });
        if (progress) {
            progress->finish();
        }
        if (load_failure_) {
            throw InputError(*load_failure_);
        }
        settings_notice_.print_if_due();
    }

    const std::vector<SweepTrack>& tracks() const noexcept { return tracks_; }
    const BatchTally& tally(std::size_t track) const { return tallies_[track]; }

private:
    BatchCallInput call_input(const Task& call) const {
        BatchCallInput input;
        input.index = call.index;
        input.seed_index = call.index;
        input.first_seed = first_seed_;
        input.track = &tracks_[call.track].track;
        input.track_text = tracks_[call.track].text;
        return input;
    }

    void received(const Task& task, const Json& call) {
        settings_notice_.after_call(call.value("status", ""));
        output_.write_line(call);
        tallies_[task.track].add(task.index, call);
        this_run_.add(task.index, call);
        summarise_if_done(task.track);
    }

    // A finished track gets its summary line, the one batch --json prints but for what only
    // a single batch has (its jobs and elapsed time).
    void summarise_if_done(std::size_t track) {
        if (tallies_[track].counts().done != calls_per_track() || output_.has_summary(track)) {
            return;
        }
        Json summary = sweep_track_identity(tracks_[track].text, options_.seeds, first_seed_,
                                            options_.module, shard_);
        summary.update(tallies_[track].figures_json());
        output_.write_line(summary_line(std::move(summary)));
    }

    const SweepOptions& options_;
    std::vector<SweepTrack> tracks_;
    sat::Seed first_seed_;
    std::optional<BatchShard> shard_;
    std::vector<BatchTally> tallies_;
    IgnoredSettingsNotice settings_notice_;
    SweepOutput output_;
    // The calls of this run, for its progress.
    BatchTally this_run_;
    std::vector<Task> missing_;
    std::optional<std::string> load_failure_;
};

// `ran`: the calls this run has completed; `missing`: those it set out to run.
void print_summary(const SweepOptions& options, const Sweep& sweep, std::uint64_t ran,
                   std::uint64_t missing, const std::string& output) {
    LabelledLines lines(std::cout);
    std::uint64_t calls = sweep.tracks().size() * sweep.calls_per_track();
    lines.line("sweep", count_of(sweep.tracks().size(), "track", "tracks") + " of " +
                            count_of(options.seeds, "challenge", "challenges") + ", " +
                            std::to_string(options.jobs) + " at a time");
    if (const std::optional<BatchShard>& shard = sweep.shard()) {
        lines.line("shard", shard->text() + ": on every track the " +
                                count_of(sweep.calls_per_track(), "call", "calls") +
                                " whose index i has i mod " + std::to_string(shard->count) + " = " +
                                std::to_string(shard->index));
    }
    if (int signal = interruption_signal(); signal != 0) {
        lines.line("partial", "interrupted by " + signal_name(signal) + " after " +
                                  std::to_string(ran) + " of the " + std::to_string(missing) +
                                  " calls to run; run the same sweep again to resume it");
    }
    lines.line("calls", std::to_string(ran) + " run now, " + std::to_string(calls - missing) +
                            " found in '" + output + "'");
    for (std::size_t track = 0; track < sweep.tracks().size(); ++track) {
        const BatchTally& tally = sweep.tally(track);
        std::string fuel = tally.fuel_consumed() ? std::to_string(tally.fuel_consumed()->p50)
                                                 : std::string("none");
        lines.line(track == 0 ? "solved" : "",
                   sweep.tracks()[track].text + ": " + std::to_string(tally.counts().solved) +
                       " of " + std::to_string(tally.counts().done) + " (" +
                       format_percent(tally.counts().solved, tally.counts().done) + "), fuel p50 " +
                       fuel);
    }
}

int run_sweep(SweepOptions& options) {
    std::vector<std::uint64_t> variables = parse_variable_list(options.variables);
    std::vector<std::uint32_t> ratios = parse_ratio_list(options.ratios);
    std::vector<SweepTrack> tracks = sweep_tracks(variables, ratios);
    sat::Seed first_seed = seed_option("--first-seed", options.first_seed);
    std::optional<BatchShard> shard;
    if (!options.shard.empty()) {
        shard = parse_batch_shard(options.shard);
    }
    if (options.seeds > kMaxSweepCalls / tracks.size()) {
        throw InputError("the grid of " + count_of(tracks.size(), "track", "tracks") +
                         " times --seeds is more than " + std::to_string(kMaxSweepCalls) +
                         " calls");
    }
    // After the options' checks: bad input is refused as such whatever the module file is.
    identify_module(options.module);
    Sweep sweep(
        options, std::move(tracks), first_seed, shard,
        // What a sweep's results depend on: a rerun must agree on all of it to resume.
        sweep_identity(variables, ratios, options.seeds, first_seed, options.module, shard));
    InterruptionWatch watch;
    sweep.run();
    print_summary(options, sweep, sweep.ran(), sweep.missing(), options.output);
    end_if_interrupted();
    bool errors = false;
    for (std::size_t track = 0; track < sweep.tracks().size(); ++track) {
        errors = errors || sweep.tally(track).counts().errors != 0;
    }
    return errors ? kExitNotSolved : kExitSolved;
}

} // namespace

CommandAction add_sweep_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "sweep", "Run one batch per track over a grid of sizes and clause ratios, resumably");
    auto options = std::make_shared<SweepOptions>();
    command->add_option("--variables", options->variables, "Variable counts, e.g. 1000,10000")
        ->required();
    command
        ->add_option("--ratios", options->ratios,
                     "Clause ratios in thousandths: values and FIRST:LAST:STEP ranges, e.g. "
                     "3000:4500:100")
        ->required();
    add_batch_seed_options(*command, options->seeds, options->first_seed,
                           "How many challenges per track", "challenge 0 of every track");
    add_jobs_option(*command, options->jobs);
    command->add_option("--shard", options->shard,
                        "Run only shard I of N: on every track the calls i with i mod N = I, "
                        "for one machine's part of a sweep; vek-report reads the shards' "
                        "outputs together");
    add_module_options(*command, options->module);
    add_fresh_process_option(*command, options->fresh_process);
    command
        ->add_option("--output", options->output,
                     "JSON lines file: created, or resumed when it holds an earlier run of "
                     "the same sweep")
        ->required();
    add_progress_options(*command, options->progress, "none");
    command->footer("Exit status: 0 every call ran (whatever the solve rate), 1 some call ended "
                    "in an error, 2 bad usage or input.");
    return command_action(*command, options->module.memory_limit, options->jobs,
                          [options] { return run_sweep(*options); });
}

} // namespace vek::host
