// The call lines a summary covers, checked line by line against it and counted as it counts
// them: what merge asks of a shard's output before it puts the shards together, and what audit
// asks of the lines of any batch, shard, merge or sweep it reads. Each line: its seed is the one
// the seed rule gives its index, its figures are a call's, it names the summary's track or the
// file of its index, and the summary's build; a file's lines all name one digest of its text.
// Then the summary's figures against those counted: a summary is a claim as a line is.
//
// Which indexes a summary covers, and in what order they come, each reader checks in its own
// way: merge takes a shard's lines in seed order only, audit in any order, each index once.
#pragma once

#include "host/vek-host/batch/batch_description.h"
#include "host/vek-host/batch/batch_summary.h"
#include "host/vek-host/batch/record_fields.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

class SummaryCheck {
public:
    // Receives each fault found, with the number of the line it is on; it may throw, to stop at
    // the first.
    using Fault = std::function<void(std::uint64_t line, const std::string& what)>;

    SummaryCheck(const BatchDescription& batch, Fault fault);

    // The line on input line `line`, of call index `index` (below the batch's calls). A line
    // whose figures are not a call's is not counted.
    void check_call(std::uint64_t line, std::uint64_t index, const nlohmann::ordered_json& call);

    // The summary's figures, read back through `summary`, against the lines counted (see
    // BatchSummary::figure_differences).
    std::vector<std::string> figure_differences(const RecordFields& summary) const {
        return counted_.figure_differences(summary);
    }

private:
    void check_named_input(std::uint64_t line, std::uint64_t index,
                           const nlohmann::ordered_json& call);
    void check_digest(std::uint64_t line, std::uint64_t index, const nlohmann::ordered_json& call);

    BatchDescription batch_;
    Fault fault_;
    BatchSummary counted_;
    // For a batch of files: the digest the first line of each file that names one names, and
    // that line's number.
    std::vector<std::optional<std::pair<std::string, std::uint64_t>>> digests_;
};

} // namespace vek::host
