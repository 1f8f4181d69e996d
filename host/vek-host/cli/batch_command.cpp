// `vek-host batch`: many challenges of one track, or every one of a list of DIMACS files, for
// seeds derived from a first seed. J worker processes draw the challenges (or read the files),
// and each solves every challenge it has in a child process of its own, as solve does, and
// checks the answer; the tool gathers the results and summarises. With --shard it runs one shard
// of the batch, and merge puts the shards' outputs together. With --output it writes its lines
// to a file as the calls end, and a rerun with the same arguments runs only the calls that the
// file does not hold yet.
#include "host/vek-host/batch/batch_call.h"
#include "host/vek-host/batch/batch_output.h"
#include "host/vek-host/batch/batch_progress.h"
#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/batch_summary.h"
#include "host/vek-host/batch/changed_file.h"
#include "host/vek-host/batch/read_once_input.h"
#include "host/vek-host/cli/batch_seed_flags.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/ignored_settings_notice.h"
#include "host/vek-host/cli/module_flags.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/cli/process_flags.h"
#include "host/vek-host/cli/progress_flags.h"
#include "host/vek-host/io/bounded_line_reader.h"
#include "host/vek-host/io/challenge_source.h"
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/reuse_probe.h"
#include "host/vek-host/run/worker_pool.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/memory_limit.h"
#include "host/vek-host/sys/standard_streams.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vek::host {
namespace {

namespace sat = challenges::satisfiability;
using Json = nlohmann::ordered_json;

struct BatchOptions {
    std::string track;
    std::vector<std::string> files;
    std::string files_from;
    std::uint64_t seeds = 0;
    std::string first_seed;
    std::size_t jobs = 0; // until add_jobs_option's default
    std::string shard;
    ModuleOptions module;
    bool fresh_process = false;
    std::string output;
    bool json = false;
    ProgressOptions progress;
};

class Batch {
public:
    Batch(const BatchOptions& options, std::optional<sat::Track> track,
          BatchDescription description)
        : options_(options), track_(track), description_(description),
          shard_(description.shard.value_or(BatchShard{})), size_(shard_.size(description.calls())),
          summary_(std::move(description)), settings_notice_(options.module.hyperparameters) {
        summary_.reserve_tallies();
        // Read before any worker starts, so that every worker holds the one read.
        for (std::size_t file = 0; file < description_.files.size(); ++file) {
            if (reads_once(description_.files[file])) {
                read_once_.emplace(
                    file, std::make_unique<ReadOnceInput>(read_once(description_.files[file])));
            }
        }
        if (!options.output.empty()) {
            open_output();
        }
        progress_ = BatchProgress::on_standard_error(tasks(), options.progress, "batch");
    }

    BatchSummary run() {
        if (output_ && output_->complete()) {
            // An earlier run did it all: its summary stands, and its file stays as it is.
            summary_.set_jobs(output_->complete()->batch.jobs);
            summary_.set_elapsed_seconds(output_->complete()->elapsed_ms * 1e-3);
            summary_.set_output(output_->path(), output_->calls_found(), 0);
            return std::move(summary_);
        }
        std::uint64_t start = monotonic_ns();
        if (!options_.fresh_process) {
            prove_served_calls(options_.module);
        }
        run_in_workers(
            tasks(), options_.jobs,
            [&](std::uint64_t task) {
                return encode_batch_call_result(
                    solve_batch_call(options_.module, call_input(k_of(task))));
            },
            [&](std::uint64_t task, std::string result) {
                return received(k_of(task), decode_batch_call_result(result), start);
            },
            [&](std::uint64_t task, const std::string& why) {
                return encode_batch_call_result(
                    failed_batch_call(options_.module, call_input(k_of(task)), why));
            });
        if (progress_) {
            progress_->finish();
        }
        if (load_failure_) {
            throw InputError(*load_failure_);
        }
        settings_notice_.print_if_due();
        if (int signal = interruption_signal(); signal != 0) {
            summary_.set_interrupted_by(signal);
            print_pending_lines();
        }
        summary_.set_elapsed_seconds(static_cast<double>(monotonic_ns() - start) * 1e-9);
        if (output_) {
            end_output();
        }
        return std::move(summary_);
    }

private:
    // Opens the output file and tallies the calls it holds; refuses it when it holds another
    // batch's, a file's calls included that read another text than the file holds now.
    void open_output() {
        output_.emplace(
            options_.output, description_,
            [this](std::uint64_t index, const Json& call) { summary_.record(index, call); });
        output_->check_files(description_, [this](std::size_t file) { return digest_now(file); });
        found_ = summary_.counts();
    }

    // The digest of the text a file holds now; none when it cannot be read.
    std::optional<std::string> digest_now(std::size_t file) const {
        if (auto read = read_once_.find(file); read != read_once_.end()) {
            return read->second->error.empty() ? std::optional(read->second->formula_sha256)
                                               : std::nullopt;
        }
        try {
            FormulaInput formula(description_.files[file], "", decoded_text_bound());
            return formula.decoded_sha256();
        } catch (const InputError&) {
            return std::nullopt;
        }
    }

    void end_output() {
        summary_.set_output(output_->path(), found_.done, summary_.counts().done - found_.done);
        if (interruption_signal() != 0) {
            output_->append_partial_summary(summary_.json_line());
        } else {
            output_->finish(summary_.json_line());
        }
    }

    // How many calls this run has to run, and the position in the shard of the task-th of them.
    std::uint64_t tasks() const { return output_ ? output_->missing().size() : size_; }
    std::uint64_t k_of(std::uint64_t task) const {
        return output_ ? output_->missing()[task] : task;
    }

    // The counts of the calls this run has ended: those of the batch, less those found in the
    // output file.
    BatchCounts counts_of_this_run() const {
        BatchCounts counts = summary_.counts();
        counts.done -= found_.done;
        counts.solved -= found_.solved;
        counts.out_of_fuel -= found_.out_of_fuel;
        counts.out_of_memory -= found_.out_of_memory;
        counts.timed_out -= found_.timed_out;
        counts.errors -= found_.errors;
        return counts;
    }

    BatchCallInput call_input(std::uint64_t k) const {
        std::uint64_t index = shard_.seed_index(k);
        BatchCallInput input;
        input.index = index;
        input.seed_index = description_.seed_index(index);
        input.first_seed = description_.first_seed;
        if (track_) {
            input.track = &*track_;
            input.track_text = description_.track;
        } else {
            std::size_t file = file_of(index);
            input.file = description_.files[file];
            if (auto read = read_once_.find(file); read != read_once_.end()) {
                input.read_once = read->second.get();
            }
        }
        return input;
    }

    std::size_t file_of(std::uint64_t index) const {
        return static_cast<std::size_t>(index / description_.seeds);
    }

    // One digest per file for the whole batch: a call of a file that read another text than
    // the file's first read is an error (the file was replaced or rewritten meanwhile).
    BatchCallResult checked_against_first_read(std::uint64_t k, BatchCallResult call) const {
        if (!call.formula_sha256) {
            return call;
        }
        const Json& first = summary_.file_digest(file_of(shard_.seed_index(k)));
        if (first.is_null() || first.get<std::string>() == *call.formula_sha256) {
            return call;
        }
        BatchCallInput input = call_input(k);
        return failed_batch_call(
            options_.module, input,
            changed_file_error(input.file, *call.formula_sha256, first.get<std::string>()));
    }

    // The k-th call of this shard (of the whole batch when it is not sharded) has ended.
    bool received(std::uint64_t k, BatchCallResult call, std::uint64_t start) {
        if (!call.load_failure.empty()) {
            load_failure_ = std::move(call.load_failure);
            return false;
        }
        call = checked_against_first_read(k, std::move(call));
        settings_notice_.after_call(call.figures.status);
        summary_.record(shard_.seed_index(k), call.figures,
                        call.formula_sha256 ? Json(*call.formula_sha256) : Json());
        if (output_) {
            output_->write_call(k, call.line);
        }
        if (options_.json) {
            pending_lines_[k] = std::move(call.line);
            print_lines_in_order();
        }
        if (progress_) {
            progress_->update(counts_of_this_run(),
                              static_cast<double>(monotonic_ns() - start) * 1e-9);
        }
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
        // A line that cannot be written ends the batch at once, rather than after every call.
        finish_standard_output();
    }

    // Interrupted, the batch prints the calls that ended after a gap too: each line names its
    // index.
    void print_pending_lines() {
        for (const auto& [k, line] : pending_lines_) {
            std::cout << line << '\n';
        }
        pending_lines_.clear();
    }

    const BatchOptions& options_;
    std::optional<sat::Track> track_;
    BatchDescription description_;
    BatchShard shard_;
    std::uint64_t size_;
    std::optional<BatchProgress> progress_;
    BatchSummary summary_;
    IgnoredSettingsNotice settings_notice_;
    std::map<std::uint64_t, std::string> pending_lines_;
    std::uint64_t next_line_ = 0;
    std::optional<std::string> load_failure_;
    // By file index, the inputs that can be read only once, read by the batch itself.
    std::map<std::size_t, std::unique_ptr<ReadOnceInput>> read_once_;
    std::optional<BatchOutput> output_;
    // The counts of the calls found in the output file.
    BatchCounts found_;
};

// The paths of --files-from: one a line, blank lines skipped; "-" is standard input. The list
// is held within the memory limit, each path with its string: a list of any length, or a line
// of any length, is refused as soon as it would outgrow the limit.
std::vector<std::string> read_file_list(const std::string& list) {
    std::ifstream file;
    if (list != "-") {
        file.open(list);
        if (!file) {
            throw InputError("--files-from: cannot open " + list + ": " + std::strerror(errno));
        }
    }
    std::istream& in = list == "-" ? std::cin : file;
    std::uint64_t held_bytes = 0;
    BoundedLineReader lines(in, "--files-from " + (list == "-" ? "standard input" : list),
                            held_bytes);
    std::vector<std::string> paths;
    while (lines.next()) {
        std::string& line = lines.text();
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            held_bytes += sizeof(std::string) + line.size();
            check_memory_limit(lines.where(), held_bytes);
            paths.push_back(std::move(line));
        }
    }
    if (paths.empty()) {
        throw InputError("--files-from " + (list == "-" ? "standard input" : list) +
                         ": the list is empty (no line names a file)");
    }
    return paths;
}

int run_batch(BatchOptions& options) {
    // Before the list is read: standard input is not consumed for a batch that is refused.
    refuse_second_reads(options.files, options.files_from);
    if (!options.files_from.empty()) {
        std::vector<std::string> listed = read_file_list(options.files_from);
        options.files.insert(options.files.end(), listed.begin(), listed.end());
        refuse_second_reads(options.files, options.files_from);
    }
    if (options.track.empty() == options.files.empty()) {
        throw InputError("--track is required, or else files (FILE... or --files-from): batch "
                         "runs one or the other");
    }
    if (options.seeds > std::numeric_limits<std::uint64_t>::max() /
                            std::max<std::size_t>(1, options.files.size())) {
        throw InputError("--seeds times the number of files is more calls than can be counted");
    }
    std::optional<sat::Track> track;
    if (!options.track.empty()) {
        track = track_option(options.track);
    }
    sat::Seed first_seed = seed_option("--first-seed", options.first_seed);
    std::optional<BatchShard> shard;
    if (!options.shard.empty()) {
        shard = parse_batch_shard(options.shard);
        if (!options.progress.prefix) {
            options.progress.prefix = shard->text();
        }
    }
    const ModuleOptions& module = options.module;
    BatchDescription description{options.track,
                                 options.files,
                                 options.seeds,
                                 first_seed,
                                 options.jobs,
                                 module.fuel,
                                 module.hyperparameters,
                                 module.timeout_seconds,
                                 explicit_memory_limit(module),
                                 shard,
                                 "",
                                 std::nullopt};
    BatchSummary::check_tally_room(description);
    // After the options' checks: bad input is refused as such whatever the module file is.
    identify_module(options.module);
    description.module_sha256 = module.module_sha256;
    description.metering_sha256 = module.metering_sha256;
    InterruptionWatch watch;
    BatchSummary summary = Batch(options, track, std::move(description)).run();
    int status = summary.report(std::cout, options.json);
    end_if_interrupted();
    return status;
}

} // namespace

CommandAction add_batch_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "batch", "Solve many challenges of one track in parallel processes and summarise");
    auto options = std::make_shared<BatchOptions>();
    CLI::Option* track =
        command
            ->add_option("--track", options->track, "The track, e.g. " + std::string(kDefaultTrack))
            ->check(non_empty_value());
    command
        ->add_option("FILE", options->files,
                     "DIMACS CNF files, plain or compressed, each solved with every seed")
        ->excludes(track)
        ->check(non_empty_path());
    command
        ->add_option("--files-from", options->files_from,
                     "Also the DIMACS files listed in this file, one path a line; - reads "
                     "standard input")
        ->excludes(track)
        ->check(non_empty_path());
    add_batch_seed_options(*command, options->seeds, options->first_seed,
                           "How many challenges (for files: seeds of each)", "challenge 0");
    add_jobs_option(*command, options->jobs);
    command->add_option("--shard", options->shard,
                        "Run only shard I of N: the calls i with i mod N = I (call i is seed i, "
                        "or for files seed i mod K of file i / K), for one machine's part of a "
                        "batch that vek-host merge puts together again");
    add_module_options(*command, options->module);
    add_fresh_process_option(*command, options->fresh_process);
    CLI::Option* json =
        command->add_flag("--json", options->json,
                          "Print one JSON line per challenge, in seed order, then a summary line");
    command
        ->add_option("--output", options->output,
                     "Write the lines --json prints to this file instead, each call's as it "
                     "ends and all in seed order once the batch has ended; a rerun with the "
                     "same arguments and output runs only the calls the file lacks")
        ->excludes(json)
        ->check(non_empty_path());
    add_progress_options(*command, options->progress, "none, or I/N with --shard");
    command->footer("Exit status: 0 every call ran (whatever the solve rate), 1 some call ended "
                    "in an error, 2 bad usage or input.");
    return command_action(*command, options->module.memory_limit, options->jobs,
                          [options] { return run_batch(*options); });
}

} // namespace vek::host
