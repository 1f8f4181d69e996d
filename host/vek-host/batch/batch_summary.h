// The summary of a batch, built from the JSON lines of its calls: by the batch as they arrive,
// and by merge from the outputs of a batch's shards, so that both summarise alike.
#pragma once

#include "host/vek-host/batch/batch_description.h"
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

class BatchSummary {
public:
    explicit BatchSummary(BatchDescription batch)
        : batch_(std::move(batch)), file_tallies_(batch_.files.size()),
          file_digests_(batch_.files.size()), changed_calls_(batch_.files.size()) {}

    // Refuses (InputError) a batch whose tallies would not fit within the memory limit, naming
    // the bytes they need: they keep BatchTally::kBytesPerCall of each call of the batch (of its
    // shard), twice over in a file batch, whose tally of each file keeps its calls too.
    static void check_tally_room(const BatchDescription& batch);
    // Takes the room check_tally_room counts, at once.
    void reserve_tallies();

    // One call's JSON line, of the challenge at seed index `index`.
    void record(std::uint64_t index, const nlohmann::ordered_json& call);
    // The same from what the line holds: its figures and, for a file, the line's
    // "formula_sha256" (null when it has none).
    void record(std::uint64_t index, const CallFigures& call,
                const nlohmann::ordered_json& formula_sha256);
    void set_elapsed_seconds(double seconds) noexcept { elapsed_seconds_ = seconds; }
    void set_jobs(std::uint64_t jobs) noexcept { batch_.jobs = jobs; }
    // The batch writes its lines to the output file `path`, where it found `found` of its calls
    // from an earlier run and ran `ran` now: the text summary says so.
    void set_output(std::string path, std::uint64_t found, std::uint64_t ran) {
        output_ = Output{std::move(path), found, ran};
    }
    // The batch was interrupted by `signal`: the summary is of the calls that ended before it,
    // and says so.
    void set_interrupted_by(int signal) noexcept { interrupted_by_ = signal; }

    const BatchCounts& counts() const noexcept { return tally_.counts(); }
    // The digest of the file's first read that reached the summary, which it names for the
    // file; null until then.
    const nlohmann::ordered_json& file_digest(std::size_t file) const {
        return file_digests_.at(file);
    }

    // A summary's figures read back through `summary` against those of the calls recorded here
    // (see BatchTally::figure_differences), and for a batch of files each entry of its
    // "per_file", where it has one: its file, the digest the calls' lines name for it (null when
    // none names one), and its figures, as "per_file[<i>].<figure>: ...".
    std::vector<std::string> figure_differences(const RecordFields& summary) const;

    // Prints the summary, as the one "summary" JSON line or as labelled lines for people, and
    // returns the command's exit status: 0 when every call ran, 1 when some call ended in an
    // error.
    int report(std::ostream& out, bool json) const;
    // The summary line that report prints for json.
    std::string json_line() const;

private:
    struct Output {
        std::string path;
        std::uint64_t found = 0;
        std::uint64_t ran = 0;
    };

    void print(std::ostream& out) const;
    void print_output(LabelledLines& lines) const;

    void print_files(LabelledLines& lines) const;
    nlohmann::ordered_json files_json() const;

    BatchDescription batch_;
    BatchTally tally_;
    // A file batch's tally of each file, the digest its call lines name, and how many of its
    // calls read another text than that (see changed_file.h).
    std::vector<BatchTally> file_tallies_;
    std::vector<nlohmann::ordered_json> file_digests_;
    std::vector<std::uint64_t> changed_calls_;
    double elapsed_seconds_ = 0;
    int interrupted_by_ = 0;
    std::optional<Output> output_;
};

} // namespace vek::host
