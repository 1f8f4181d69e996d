// The summary of a batch, built from the JSON lines of its calls: by the batch as they arrive,
// and by merge from the outputs of a batch's shards, so that both summarise alike.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/batch_tally.h"
#include "host/vek-host/io/report_text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// What the batch was asked to run: `seeds` challenges of one track, or `seeds` seeds for each
// of its files (and then no track).
struct BatchDescription {
    std::string track;
    std::vector<std::string> files;
    std::uint64_t seeds = 0;
    challenges::satisfiability::Seed first_seed{};
    std::uint64_t jobs = 0;
    std::int64_t fuel_budget = 0;
    // Absent for the whole batch.
    std::optional<BatchShard> shard;
    // The SHA-256 of the module build that ran the calls.
    std::string module_sha256;

    // How many calls the whole batch has: call i is seed i mod seeds of file i / seeds.
    std::uint64_t calls() const noexcept {
        return files.empty() ? seeds : seeds * static_cast<std::uint64_t>(files.size());
    }
    // The seed index of call i.
    std::uint64_t seed_index(std::uint64_t call) const noexcept {
        return files.empty() ? call : call % seeds;
    }
};

class BatchSummary {
public:
    explicit BatchSummary(BatchDescription batch)
        : batch_(std::move(batch)), file_tallies_(batch_.files.size()),
          file_digests_(batch_.files.size()) {}

    // One call's JSON line, of the challenge at seed index `index`.
    void record(std::uint64_t index, const nlohmann::ordered_json& call);
    // The same from what the line holds: its figures and, for a file, the line's
    // "formula_sha256" (null when it has none).
    void record(std::uint64_t index, const CallFigures& call,
                const nlohmann::ordered_json& formula_sha256);
    void set_elapsed_seconds(double seconds) noexcept { elapsed_seconds_ = seconds; }
    // The batch was interrupted by `signal`: the summary is of the calls that ended before it,
    // and says so.
    void set_interrupted_by(int signal) noexcept { interrupted_by_ = signal; }

    const BatchCounts& counts() const noexcept { return tally_.counts(); }

    // Prints the summary, as the one "summary" JSON line or as labelled lines for people, and
    // returns the command's exit status: 0 when every call ran, 1 when some call ended in an
    // error.
    int report(std::ostream& out, bool json) const;

private:
    void print(std::ostream& out) const;
    void print_json(std::ostream& out) const;

    void print_files(LabelledLines& lines) const;
    nlohmann::ordered_json files_json() const;

    BatchDescription batch_;
    BatchTally tally_;
    // A file batch's tally of each file, and the digest its call lines name.
    std::vector<BatchTally> file_tallies_;
    std::vector<nlohmann::ordered_json> file_digests_;
    double elapsed_seconds_ = 0;
    int interrupted_by_ = 0;
};

} // namespace vek::host
