// `vek-host merge`: puts the --json outputs of a batch's shards together into what the batch
// run in one go prints: every call's line in seed order, then the summary of them all. It
// refuses outputs of different batches, a shard given twice, a missing shard, and an output
// that is not complete: a merged summary covers exactly the batch's seeds, each once.
#include "host/vek-host/batch/batch_summary.h"
#include "host/vek-host/batch/shard_checks.h"
#include "host/vek-host/batch/shard_reader.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/sys/errors.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vek::host {
namespace {

struct MergeOptions {
    std::vector<std::string> files;
    bool json = false;
    std::string memory_limit;
};

int run_merge(const MergeOptions& options) {
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        throw InputError("standard input (-) can be read only once");
    }
    std::vector<ShardOutput> outputs;
    std::uint64_t held_bytes = 0;
    for (const std::string& file : options.files) {
        for (ShardOutput& output : read_shard_outputs(file, held_bytes)) {
            outputs.push_back(std::move(output));
            check_same_batch(outputs.front(), outputs.back());
        }
    }
    check_shards_cover(outputs);

    // The merged batch ran as many processes at a time as its shards together, and took as
    // long as its longest shard: the shards ran side by side.
    BatchDescription batch = outputs.front().batch;
    batch.shard.reset();
    batch.jobs = 0;
    double elapsed_ms = 0;
    std::map<std::uint64_t, ShardCallLine*> calls;
    for (ShardOutput& output : outputs) {
        batch.jobs += output.batch.jobs;
        elapsed_ms = std::max(elapsed_ms, output.elapsed_ms);
        for (auto& [index, line] : output.calls) {
            calls.emplace(index, &line);
        }
    }
    BatchSummary summary(batch);
    summary.set_elapsed_seconds(elapsed_ms * 1e-3);
    for (const auto& [index, line] : calls) {
        summary.record(index, line->call);
        if (options.json) {
            std::cout << line->text << '\n';
        }
    }
    return summary.report(std::cout, options.json);
}

} // namespace

CommandAction add_merge_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "merge", "Put the batch --json outputs of a batch's shards together into its summary");
    auto options = std::make_shared<MergeOptions>();
    command
        ->add_option("outputs", options->files,
                     "The outputs of batch --shard I/N --json, one for each I from 0 to N-1, "
                     "in any order; a file may hold several, one after the other; - reads "
                     "standard input")
        ->required();
    command->add_flag("--json", options->json,
                      "Print every call's line in seed order, then the summary line, as batch "
                      "--json does");
    add_memory_limit_option(*command, options->memory_limit);
    command->footer("Exit status: 0 every call ran (whatever the solve rate), 1 some call ended "
                    "in an error, 2 bad usage or input: outputs of different batches, a shard "
                    "given twice or missing, an output cut short.");
    return command_action(*command, options->memory_limit,
                          [options] { return run_merge(*options); });
}

} // namespace vek::host
