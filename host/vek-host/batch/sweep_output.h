// The output file of a sweep, which is also its memory: JSON lines, the first naming the sweep's
// arguments ({"record": "sweep", ..., "sweep": {...}}), then one line per call (a batch's call
// line on its track, in the order the calls ended) and one per finished track ({"record":
// "summary", ..., "summary": {"track", ...}}). Opening an existing file reads back what an
// earlier run of the same sweep wrote, so that only what is missing runs again; each line is
// written whole and at once (see resumable_file.h), and the next run drops a line that an
// interrupted one left unfinished.
#pragma once

#include "host/vek-host/batch/batch_shard.h"
#include "host/vek-host/batch/resumable_file.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

class SweepOutput {
public:
    // Receives each call line read back, with the position of its track in the grid.
    using EarlierCall = std::function<void(std::size_t track, std::uint64_t index,
                                           const nlohmann::ordered_json& call)>;

    // Creates the file with the header line `sweep`, or reads back the one it names, handing
    // each call line to `earlier_call`. Throws InputError, leaving the file as it was, when it
    // holds anything but lines of this very sweep (another sweep's header included; a header
    // is this sweep's when its arguments are by value, the budget in either form and one that
    // a header written before the argument lacks null), a line of a newer vek-host, or a call
    // line whose 64-bit figures are in neither form; OutputError when it cannot be read,
    // written or locked. `tracks` are the grid's track texts, `seeds` the count of each, of
    // which a sweep of one shard runs the indexes of `shard`: a call line of another index is
    // none of its calls.
    SweepOutput(std::string path, const nlohmann::ordered_json& sweep,
                const std::vector<std::string>& tracks, std::uint64_t seeds,
                const std::optional<BatchShard>& shard, const EarlierCall& earlier_call);

    // Whether the file held the call, or the summary of the track, when it was opened.
    bool has_call(std::size_t track, std::uint64_t index) const {
        return earlier_calls_.contains({track, index});
    }
    bool has_summary(std::size_t track) const { return summarised_.contains(track); }

    // Appends one line and writes it out; an OutputError when that fails.
    void write_line(const nlohmann::ordered_json& line);

    const std::string& path() const noexcept { return file_.path(); }

private:
    void read_back(const nlohmann::ordered_json& sweep, const std::vector<std::string>& tracks,
                   std::uint64_t seeds, const BatchShard& shard, const EarlierCall& earlier_call);

    ResumableFile file_;
    std::set<std::pair<std::size_t, std::uint64_t>> earlier_calls_;
    std::set<std::size_t> summarised_;
};

} // namespace vek::host
