// The summary of a batch, built from the JSON lines of its calls: by the batch as they arrive,
// and by merge from the outputs of a batch's shards, so that both summarise alike.
#pragma once

#include "challenges/satisfiability/challenge.h"
#include "host/vek-host/batch_shard.h"
#include "host/vek-host/batch_tally.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace vek::host {

// What the batch was asked to run.
struct BatchDescription {
    std::string track;
    std::uint64_t seeds = 0;
    challenges::satisfiability::Seed first_seed{};
    std::uint64_t jobs = 0;
    std::int64_t fuel_budget = 0;
    // Absent for the whole batch.
    std::optional<BatchShard> shard;
};

class BatchSummary {
public:
    explicit BatchSummary(BatchDescription batch) : batch_(std::move(batch)) {}

    // One call's JSON line, of the challenge at seed index `index`.
    void record(std::uint64_t index, const nlohmann::ordered_json& call);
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

    BatchDescription batch_;
    BatchTally tally_;
    double elapsed_seconds_ = 0;
    int interrupted_by_ = 0;
};

} // namespace vek::host
