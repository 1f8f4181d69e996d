// `vek-host audit`: replays recorded calls and compares what they claim with what the same build
// does now. The records come from files or standard input; each is replayed in a pool of worker
// processes as batch runs its calls, with the record's challenge, budget and hyperparameter
// text, and compared exactly (see audit_comparison.h); each file's lines are checked against one
// another and against its summaries before any replay (audit_claims.h). Records name the build
// that made them and its metering identity: by default only records of the build this vek-host
// loads, or of a build of the same metering (another architecture's build of the same source),
// are replayed, since fuel and signatures are properties of the metering.
// Interrupted, audit prints what it has, as batch does, and ends by the signal.
#include "host/vek-host/batch/audit_comparison.h"
#include "host/vek-host/batch/audit_record.h"
#include "host/vek-host/batch/audit_replay.h"
#include "host/vek-host/batch/audit_sample.h"
#include "host/vek-host/cli/command_action.h"
#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/cli/option_checks.h"
#include "host/vek-host/cli/process_flags.h"
#include "host/vek-host/io/descriptor_stream.h"
#include "host/vek-host/io/escaped_text.h"
#include "host/vek-host/io/report_text.h"
#include "host/vek-host/run/call_record.h"
#include "host/vek-host/run/metering_identity.h"
#include "host/vek-host/run/reuse_probe.h"
#include "host/vek-host/run/worker_pool.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/regular_file.h"
#include "host/vek-host/sys/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

struct AuditOptions {
    std::vector<std::string> files;
    std::string module_path;
    bool module_given = false;
    std::size_t jobs = 0; // until add_jobs_option's default
    std::optional<std::uint64_t> sample;
    std::uint64_t sample_seed = 0;
    std::string memory_limit;
    // Where the records' relative file paths are taken from; empty for the current directory.
    std::string base;
    // --timeout as given, and in seconds.
    std::string timeout_text;
    std::optional<double> timeout;
    bool reuse_processes = false;
};

// A record's relative file paths taken from `base`: a record names a file as the command that
// wrote it was given it, relative to the directory that command ran in.
AuditRecord from_base(AuditRecord record, const std::string& base) {
    for (std::string* path : {&record.challenge.formula_file, &record.challenge.challenge_file}) {
        if (!base.empty() && !path->empty() && !std::filesystem::path(*path).is_absolute()) {
            *path = (std::filesystem::path(base) / *path).string();
        }
    }
    return record;
}

RecordStore read_records(const std::vector<std::string>& files) {
    if (std::count(files.begin(), files.end(), "-") > 1) {
        throw InputError("standard input (-) can be read only once");
    }
    RecordStore records;
    for (const std::string& file : files) {
        if (file == "-") {
            records.read(std::cin, "standard input");
            continue;
        }
        // A FIFO or a device would be waited on, or read without end: records are files, or
        // standard input.
        RegularFile opened = open_regular_file(file);
        if (opened.descriptor < 0) {
            throw InputError("cannot open " + file + ": " + opened.failure);
        }
        DescriptorStream in(opened.descriptor);
        records.read(in, file);
    }
    return records;
}

struct AuditCounts {
    std::uint64_t agree = 0;
    std::uint64_t differ = 0;
    std::uint64_t refused = 0;
    std::uint64_t timed_out = 0;
    // Replays whose worker died before it delivered them.
    std::uint64_t not_replayed = 0;

    std::uint64_t done() const noexcept {
        return agree + differ + refused + timed_out + not_replayed;
    }
};

// What stands for a replay whose worker died: {"not_replayed": why}.
constexpr const char* kNotReplayed = "not_replayed";

class Audit {
public:
    Audit(const AuditOptions& options, const RecordStore& records, std::vector<std::uint64_t> drawn)
        : options_(options), records_(records), drawn_(std::move(drawn)) {}

    AuditCounts run() {
        if (options_.reuse_processes && !drawn_.empty()) {
            prove_served_calls(options_.module_path, options_.timeout, replayed_settings());
        }
        run_in_workers(
            drawn_.size(), options_.jobs,
            [&](std::uint64_t k) {
                return replay_record(from_base(records_.record(drawn_[k]), options_.base),
                                     options_.module_path, options_.timeout);
            },
            [&](std::uint64_t k, std::string replay) { return received(k, std::move(replay)); },
            [](std::uint64_t, const std::string& why) { return Json{{kNotReplayed, why}}.dump(); });
        if (load_failure_) {
            throw InputError(*load_failure_);
        }
        // Interrupted, the verdicts that came after a gap are printed too: each names its line.
        for (const auto& [k, verdict] : pending_) {
            std::cout << verdict << '\n';
        }
        pending_.clear();
        return counts_;
    }

private:
    // The texts and budgets the replays hand the module, each once.
    std::vector<CallSettings> replayed_settings() const {
        std::vector<CallSettings> settings;
        for (std::uint64_t position : drawn_) {
            AuditRecord record = records_.record(position);
            CallSettings call{std::move(record.hyperparameters), record.fuel_budget};
            if (std::find(settings.begin(), settings.end(), call) == settings.end()) {
                settings.push_back(std::move(call));
            }
        }
        return settings;
    }

    bool received(std::uint64_t k, std::string text) {
        Json replay = Json::parse(text);
        if (replay.contains("load_failure")) {
            load_failure_ = replay["load_failure"].get<std::string>();
            return false;
        }
        pending_[k] = verdict(records_.record(drawn_[k]), replay);
        // Verdicts come out in the records' order, whatever order the replays end in.
        while (!pending_.empty() && pending_.begin()->first == next_) {
            std::cout << pending_.begin()->second << '\n';
            pending_.erase(pending_.begin());
            ++next_;
        }
        finish_standard_output();
        return true;
    }

    std::string verdict(const AuditRecord& record, const Json& replay) {
        if (replay.contains(kNotReplayed)) {
            ++counts_.not_replayed;
            return record.origin + ": not replayed: " + replay[kNotReplayed].get<std::string>();
        }
        if (replay.contains("refused")) {
            ++counts_.refused;
            return record.origin +
                   ": refused: " + escaped_text(replay["refused"].get<std::string>());
        }
        if (replay.contains("timed_out")) {
            ++counts_.timed_out;
            return record.origin + ": not replayed: timed out (--timeout " + options_.timeout_text +
                   ")";
        }
        std::vector<std::string> differences =
            record_differences(Json::parse(record.claimed), replay);
        if (differences.empty()) {
            ++counts_.agree;
            return record.origin + ": agrees";
        }
        ++counts_.differ;
        std::string text = record.origin + ": differs:";
        for (const std::string& difference : differences) {
            text += "\n    " + difference;
        }
        return text;
    }

    const AuditOptions& options_;
    const RecordStore& records_;
    std::vector<std::uint64_t> drawn_;
    AuditCounts counts_;
    std::map<std::uint64_t, std::string> pending_;
    std::uint64_t next_ = 0;
    std::optional<std::string> load_failure_;
};

// What each input's lines claim of one another, after the records' verdicts: the number of
// inputs whose claims differ, and of those whose completeness was not checked.
struct ClaimsCounts {
    std::uint64_t inputs = 0;
    std::uint64_t differ = 0;
    std::uint64_t incomplete = 0;
};

ClaimsCounts print_claims(const RecordStore& records) {
    ClaimsCounts counts;
    for (const InputVerdict& input : records.inputs()) {
        const InputClaims& claims = input.claims;
        ++counts.inputs;
        counts.differ += !claims.differences.empty();
        counts.incomplete += !claims.unchecked.empty();
        std::cout << escaped_text(input.name) << ": claims "
                  << (claims.differences.empty() ? "agree" : "differ") << " ("
                  << count_of(claims.call_lines, "call line", "call lines") << ", "
                  << count_of(claims.summaries, "summary", "summaries") << ")\n";
        for (const std::vector<std::string>* texts : {&claims.differences, &claims.unchecked}) {
            for (const std::string& text : *texts) {
                std::cout << "    " << escaped_text(text) << '\n';
            }
        }
    }
    return counts;
}

// The build that replays the records: its digest and its metering identity.
struct ReplayingBuild {
    std::string module_sha256;
    std::optional<std::string> metering_sha256;
};

// How many records name another build than the replaying one: of the same metering, replayed as
// the build's own, and of another metering or none, replayed only when --module named the build.
struct OtherBuilds {
    std::uint64_t same_metering = 0;
    std::uint64_t other_metering = 0;
};

std::string metering_text(const std::optional<std::string>& metering) {
    return metering ? " of metering " + *metering : " naming no metering";
}

// Records of another build than the one replaying them, and of another metering: refused, unless
// --module named the build to replay with.
OtherBuilds check_builds(const RecordStore& records, const ReplayingBuild& build,
                         bool module_given) {
    OtherBuilds others;
    for (std::size_t position = 0; position < records.size(); ++position) {
        AuditRecord record = records.record(position);
        if (record.module_sha256 == build.module_sha256) {
            continue;
        }
        if (record.metering_sha256 && record.metering_sha256 == build.metering_sha256) {
            ++others.same_metering;
            continue;
        }
        if (!module_given) {
            throw InputError(record.origin + " was made by the module build " +
                             record.module_sha256 + metering_text(record.metering_sha256) +
                             ", and this vek-host loads " + build.module_sha256 +
                             metering_text(build.metering_sha256) +
                             ": fuel and signatures are properties of the metering, the same for "
                             "the builds of one metering on every architecture; give --module "
                             "to replay with another build");
        }
        ++others.other_metering;
    }
    return others;
}

void print_summary(const AuditOptions& options, const ReplayingBuild& build,
                   const OtherBuilds& other_builds, std::uint64_t drawn, std::uint64_t total,
                   const AuditCounts& counts, const ClaimsCounts& claims) {
    LabelledLines lines(std::cout);
    std::string replayed =
        std::to_string(drawn) + " of " + count_of(total, "record", "records") + " replayed";
    if (options.sample) {
        replayed += ", drawn with --seed " + std::to_string(options.sample_seed);
    }
    lines.line("audit", replayed + ", " + std::to_string(options.jobs) + " at a time");
    if (int signal = interruption_signal(); signal != 0) {
        lines.line("partial",
                   "interrupted by " + signal_name(signal) + ": the figures are those of the " +
                       count_of(counts.done(), "replay", "replays") + " that ended before");
    }
    lines.line("module",
               "sha256 " + build.module_sha256 + (options.module_given ? " (--module)" : ""));
    if (build.metering_sha256) {
        lines.line("metering", "sha256 " + *build.metering_sha256);
    }
    if (other_builds.same_metering > 0) {
        lines.line("", std::to_string(other_builds.same_metering) +
                           " of the records name another build of this metering: replayed with "
                           "a build of the same metering");
    }
    if (other_builds.other_metering > 0) {
        lines.line("", std::to_string(other_builds.other_metering) +
                           " of the records name another build, and were checked against this "
                           "one");
    }
    lines.line("agree", std::to_string(counts.agree));
    lines.line("differ", std::to_string(counts.differ));
    lines.line("refused", std::to_string(counts.refused) + " (input not as recorded)");
    if (counts.not_replayed > 0) {
        lines.line("not replayed", std::to_string(counts.not_replayed) + " (the worker died)");
    }
    if (options.timeout) {
        lines.line("timed out", std::to_string(counts.timed_out) +
                                    " (not replayed within --timeout " + options.timeout_text +
                                    ")");
    }
    if (claims.inputs > 0) {
        lines.line("claims", "of " + count_of(claims.inputs, "file", "files") + ": " +
                                 std::to_string(claims.inputs - claims.differ) + " agree, " +
                                 std::to_string(claims.differ) + " differ");
        if (claims.incomplete > 0) {
            lines.line("", std::to_string(claims.incomplete) + " of them not checked for "
                                                               "completeness");
        }
    }
    lines.line("not checked", "wall times and host heap: not replayable; timeout_s, "
                              "memory_limit and out_of_memory: a replay runs under audit's "
                              "own limits");
}

int run_audit(AuditOptions& options) {
    if (!options.timeout_text.empty()) {
        options.timeout = std::stod(options.timeout_text);
    }
    ReplayingBuild build{module_build_sha256(options.module_path),
                         metering_identity(options.module_path)};
    RecordStore records =
        read_records(options.files.empty() ? std::vector<std::string>{"-"} : options.files);
    if (records.size() == 0) {
        throw InputError("no records to audit: the input holds no call of vek-host");
    }
    OtherBuilds other_builds = check_builds(records, build, options.module_given);
    std::uint64_t total = records.size();
    std::vector<std::uint64_t> drawn(total);
    for (std::uint64_t i = 0; i < total; ++i) {
        drawn[i] = i;
    }
    if (options.sample) {
        drawn = draw_sample(total, *options.sample, options.sample_seed);
    }
    InterruptionWatch watch;
    AuditCounts counts = Audit(options, records, drawn).run();
    ClaimsCounts claims = print_claims(records);
    print_summary(options, build, other_builds, drawn.size(), total, counts, claims);
    end_if_interrupted();
    if (counts.refused > 0) {
        return kUsageError;
    }
    return counts.differ + counts.timed_out + counts.not_replayed + claims.differ > 0
               ? kExitNotSolved
               : kExitSolved;
}

} // namespace

CommandAction add_audit_command(CLI::App& app) {
    CLI::App* command = app.add_subcommand(
        "audit", "Replay recorded calls with the same build and compare them exactly");
    auto options = std::make_shared<AuditOptions>();
    command
        ->add_option("records", options->files,
                     "Records: solve --json output, or the JSON lines of batch --json, sweep or "
                     "merge --json; - (the default) reads standard input")
        ->check(non_empty_path());
    options->module_path = default_module_path();
    CLI::Option* module =
        command->add_option("--module", options->module_path, "Replay with this module build")
            ->default_str("libtalvex.so next to vek-host, or in the library directory it is "
                          "installed with")
            ->transform(module_path_check());
    add_jobs_option(*command, options->jobs);
    add_reuse_processes_option(*command, options->reuse_processes);
    CLI::Option* sample =
        command->add_option("--sample", options->sample, "Replay only K records, drawn at random")
            ->transform(decimal_count_in(1, std::numeric_limits<std::uint64_t>::max()));
    command
        ->add_option("--seed", options->sample_seed,
                     "Seed of the --sample draw, a decimal number (default 0): the same seed "
                     "draws the same records")
        ->transform(decimal_count(std::numeric_limits<std::uint64_t>::max()))
        ->needs(sample);
    command
        ->add_option("--base", options->base,
                     "Read the files that records name by relative paths from DIR (default: the "
                     "current directory), as from the directory the records were made in")
        ->check(CLI::ExistingDirectory);
    command
        ->add_option("-t,--timeout", options->timeout_text,
                     "Wall-clock limit of each replay in seconds; a replay past it is not "
                     "replayed, and its record is counted as timed out")
        ->check(decimal_seconds());
    add_memory_limit_option(*command, options->memory_limit);
    command->footer("Exit status: 0 every replayed record agrees and every file's lines agree "
                    "with each other, 1 some record or file differs, or a record could not be "
                    "replayed (timed out, or its worker died), 2 bad usage or input: a missing "
                    "file, a record that is none of vek-host's, records of another build and "
                    "metering (without --module), a record's input not as it was.");
    return command_action(*command, options->memory_limit, options->jobs, [options, module] {
        options->module_given = module->count() > 0;
        // What a record or a file names is quoted in the refusals: shown escaped, as in the
        // verdicts.
        try {
            return run_audit(*options);
        } catch (const InputError& error) {
            throw InputError(escaped_text(error.what()));
        }
    });
}

} // namespace vek::host
