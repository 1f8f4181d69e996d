// The output file of a sweep, which is also its memory: JSON lines, the first naming the sweep's
// arguments ({"sweep": {...}}), then one line per call ({"track", "index", "seed", ...}, in the
// order the calls ended) and one per finished track ({"summary": {"track", ...}}). Opening an
// existing file reads back what an earlier run of the same sweep wrote, so that only what is
// missing runs again; each line is written whole and at once, so an interrupted run loses at
// most the line it was writing, which the next run drops.
#pragma once

#include "host/vek-host/buffered_output.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

class SweepOutput {
public:
    // Creates the file with the header line `sweep`, or reads back the one it names. Throws
    // InputError, leaving the file as it was, when it holds anything but lines of this very
    // sweep (another sweep's header included); OutputError when it cannot be read or written.
    // `tracks` are the grid's track texts, `seeds` the count of each.
    SweepOutput(std::string path, const nlohmann::ordered_json& sweep,
                const std::vector<std::string>& tracks, std::uint64_t seeds);
    SweepOutput(const SweepOutput&) = delete;
    SweepOutput& operator=(const SweepOutput&) = delete;
    ~SweepOutput();

    // The call lines found in the file, by track and seed index.
    const std::map<std::pair<std::string, std::uint64_t>, nlohmann::ordered_json>&
    earlier_calls() const noexcept {
        return earlier_calls_;
    }
    bool has_summary(const std::string& track) const { return summarised_.contains(track); }

    // Appends one line and writes it out; an OutputError when that fails.
    void write_line(const nlohmann::ordered_json& line);

    const std::string& path() const noexcept { return path_; }

private:
    void read_back(const std::string& text, const nlohmann::ordered_json& sweep,
                   const std::vector<std::string>& tracks, std::uint64_t seeds);

    std::string path_;
    int descriptor_ = -1;
    std::optional<BufferedOutput> output_;
    std::map<std::pair<std::string, std::uint64_t>, nlohmann::ordered_json> earlier_calls_;
    std::set<std::string> summarised_;
};

} // namespace vek::host
