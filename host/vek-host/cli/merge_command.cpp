// `vek-host merge`: puts the --json outputs of a batch's shards together into what the batch
// run in one go prints: every call's line in seed order, then the summary of them all. It
// refuses outputs of different batches, a shard given twice, a missing shard, and an output
// that is not complete: a merged summary covers exactly the batch's seeds, each once.
#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/batch_summary.h"
#include "host/vek-host/batch/batch_tally.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/sys/errors.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

struct MergeOptions {
    std::vector<std::string> files;
    bool json = false;
    std::string memory_limit;
};

// One call of the batch: its line as the shard printed it, and that line read.
struct CallLine {
    std::string text;
    Json call;
};

// One shard's output, read and checked on its own.
struct ShardOutput {
    std::string name;
    BatchDescription batch;
    BatchShard shard;
    double elapsed_ms = 0;
    std::vector<std::pair<std::uint64_t, CallLine>> calls;
};

class ShardReader {
public:
    // `held_bytes` counts what the outputs read so far hold, those of earlier files included.
    ShardReader(std::string name, std::uint64_t& held_bytes)
        : name_(std::move(name)), held_bytes_(held_bytes) {}

    // Every output in the stream, one after the other: each ends with its summary line, so that
    // the outputs of several shards may also come concatenated, as GNU parallel gathers them.
    std::vector<ShardOutput> read(std::istream& in) {
        std::vector<ShardOutput> outputs;
        JsonLinesReader lines(in, name_, held_bytes_);
        while (lines.next()) {
            line_number_ = lines.line_number();
            Json line = parse(lines);
            const Json* summary = summary_of(line);
            if (!summary) {
                calls_.push_back(
                    {line_number_, CallLine{std::move(lines.text()), std::move(line)}});
                continue;
            }
            ShardOutput& output = outputs.emplace_back();
            output.name = outputs.size() == 1 ? name_
                                              : name_ + " (its output ending on line " +
                                                    std::to_string(line_number_) + ")";
            RecordFields fields(*summary, where(), "the summary",
                                RecordFields::Wording::no_valid_field);
            SummarisedBatch summarised = read_batch_summary(fields);
            output.batch = std::move(summarised.batch);
            output.shard = summarised.shard;
            output.elapsed_ms = summarised.elapsed_ms;
            check_calls(fields, output);
        }
        if (outputs.empty() || !calls_.empty()) {
            throw InputError(name_ + ": call lines without their summary line after them: not "
                                     "the whole --json output of a batch");
        }
        return outputs;
    }

private:
    std::string where() const { return name_ + " line " + std::to_string(line_number_); }

    [[noreturn]] void fail(const std::string& what) const {
        throw InputError(where() + ": " + what);
    }

    // Every line read is kept, as its text and parsed, until the merge is printed.
    Json parse(const JsonLinesReader& lines) {
        JsonLine line = lines.parse();
        switch (line.fault) {
        case JsonLine::Fault::none:
            break;
        case JsonLine::Fault::nested_too_deep:
            fail(nested_too_deep_text() + ": not a JSON line of batch --json");
        case JsonLine::Fault::not_json:
            fail("not a JSON line of batch --json: " + line.parser_error);
        case JsonLine::Fault::not_an_object:
            fail("not a JSON object, as every line of batch --json is");
        }
        held_bytes_ += parsed_line_bytes(lines.text().size());
        return std::move(line.object);
    }

    // The call lines must be exactly the shard's seeds, in seed order, and agree with the
    // summary's counts: otherwise the output was cut short or put together by hand. `summary`
    // refuses on the summary's line.
    void check_calls(const RecordFields& summary, ShardOutput& output) {
        std::uint64_t summary_line = line_number_;
        const BatchShard& shard = output.shard;
        BatchSummary counted(output.batch);
        const BatchDescription& batch = output.batch;
        std::uint64_t calls = shard.size(batch.calls());
        std::uint64_t expected = 0;
        for (auto& [line_number, line] : calls_) {
            line_number_ = line_number;
            std::uint64_t index = index_of(line.call);
            std::uint64_t k = expected++;
            if (k >= calls || index != shard.seed_index(k)) {
                std::string unit = batch.files.empty() ? "seed" : "call";
                fail(unit + " index " + std::to_string(index) + " where shard " + shard.text() +
                     " of " + std::to_string(batch.calls()) + " " + unit + "s has " +
                     (k < calls ? std::to_string(shard.seed_index(k)) : std::string("no more")));
            }
            if (named_seed(line.call) !=
                seed_hex(batch_seed(batch.first_seed, batch.seed_index(index)))) {
                fail("the seed of index " + std::to_string(index) +
                     " is not the batch's seed rule's");
            }
            if (!figures_in_range(line.call)) {
                fail("not a call's line of batch --json: its fuel consumed or wall time is "
                     "missing, negative or beyond 2^63-1");
            }
            try {
                counted.record(index, line.call);
            } catch (const Json::exception&) {
                fail("not a call's line of batch --json");
            }
            check_named_input(batch, index, line.call);
            output.calls.emplace_back(index, std::move(line));
        }
        calls_.clear();
        line_number_ = summary_line;
        if (expected != calls) {
            fail("the summary of shard " + shard.text() + " follows " + std::to_string(expected) +
                 " call lines where the shard has " + std::to_string(calls) +
                 ": the output is not complete");
        }
        if (!BatchTally::claims_counts(summary, counted.counts())) {
            fail("the summary's counts differ from the call lines before it");
        }
    }

    // A call line names the file it solved, or the track, and the build that ran it, as the
    // summary does.
    void check_named_input(const BatchDescription& batch, std::uint64_t index,
                           const Json& call) const {
        if (batch.files.empty() ? named_track(call) != batch.track
                                : named_file(call) != batch.files[index / batch.seeds]) {
            fail("the call " + std::to_string(index) + " names another " +
                 (batch.files.empty() ? "track" : "file") + " than the summary has for it");
        }
        if (named_module_sha256(call) != batch.module_sha256) {
            fail("the call " + std::to_string(index) +
                 " names another module build than the "
                 "summary");
        }
    }

    std::uint64_t index_of(const Json& call) const {
        std::optional<std::uint64_t> index = call_index(call);
        if (!index) {
            fail("neither a call's line nor the summary of batch --json");
        }
        return *index;
    }

    std::string name_;
    std::uint64_t line_number_ = 0;
    std::uint64_t& held_bytes_;
    std::vector<std::pair<std::uint64_t, CallLine>> calls_;
};

std::vector<ShardOutput> read_shards(const std::string& file, std::uint64_t& held_bytes) {
    if (file == "-") {
        return ShardReader("standard input", held_bytes).read(std::cin);
    }
    std::ifstream in(file);
    if (!in) {
        throw InputError("cannot open " + file + ": " + std::strerror(errno));
    }
    return ShardReader(file, held_bytes).read(in);
}

// Shards of one batch agree on what the batch is, and on how many shards it has.
void check_same_batch(const ShardOutput& first, const ShardOutput& other) {
    auto describe = [](const ShardOutput& output) {
        const BatchDescription& batch = output.batch;
        return std::vector<std::string>{batch.module_sha256,
                                        batch.track,
                                        Json(batch.files).dump(),
                                        std::to_string(batch.seeds),
                                        seed_hex(batch.first_seed),
                                        std::to_string(batch.fuel_budget),
                                        std::to_string(output.shard.count)};
    };
    std::vector<std::string> expected = describe(first);
    std::vector<std::string> found = describe(other);
    constexpr std::array<const char*, 7> kNames = {
        "module build", "track", "files", "seeds", "first seed", "fuel budget", "shard count"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (expected[i] != found[i]) {
            throw InputError(other.name + " is of another batch than " + first.name + ": " +
                             kNames[i] + " " + found[i] + " where " + first.name + " has " +
                             expected[i]);
        }
    }
}

// Every shard 0..N-1 exactly once.
void check_shards_cover(const std::vector<ShardOutput>& outputs) {
    std::uint64_t count = outputs.front().shard.count;
    std::map<std::uint64_t, const ShardOutput*> by_index;
    for (const ShardOutput& output : outputs) {
        auto [place, fresh] = by_index.emplace(output.shard.index, &output);
        if (!fresh) {
            throw InputError("shard " + output.shard.text() + " is given twice: in " +
                             place->second->name + " and in " + output.name);
        }
    }
    std::string missing;
    for (std::uint64_t index = 0; index < count && missing.size() < 200; ++index) {
        if (!by_index.contains(index)) {
            missing += (missing.empty() ? "" : ", ") + BatchShard{index, count}.text();
        }
    }
    if (!missing.empty()) {
        throw InputError("missing shards: " + missing + " (of " + std::to_string(count) + ")");
    }
}

int run_merge(const MergeOptions& options) {
    apply_memory_limit(options.memory_limit);
    if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
        throw InputError("standard input (-) can be read only once");
    }
    std::vector<ShardOutput> outputs;
    std::uint64_t held_bytes = 0;
    for (const std::string& file : options.files) {
        for (ShardOutput& output : read_shards(file, held_bytes)) {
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
    std::map<std::uint64_t, CallLine*> calls;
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
    return [command, options]() -> int {
        if (!command->parsed()) {
            return -1;
        }
        return run_merge(*options);
    };
}

} // namespace vek::host
