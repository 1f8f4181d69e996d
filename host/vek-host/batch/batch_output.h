// The output file of a batch run with --output, which is also its memory: the lines batch --json
// prints, each call's line written as the call ends (in the order the calls end) and, once every
// call has ended, the file in index order with the summary line last, as batch --json prints
// it. Run again with the same arguments, the batch reads back what an earlier run wrote: it
// keeps every whole call line, whatever its status, drops a line an interrupted run left
// unfinished and a summary that is not the whole batch's (an interrupted run's, marked partial),
// and runs only the calls the file lacks. Each line is written whole and at once (see
// resumable_file.h).
#pragma once

#include "host/vek-host/batch/batch_description.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/resumable_file.h"
#include "host/vek-host/io/json_lines_reader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

class BatchOutput {
public:
    // Receives each call line read back, with its index in the batch.
    using EarlierCall =
        std::function<void(std::uint64_t index, const nlohmann::ordered_json& call)>;

    // Creates the file empty, or reads back the lines it holds, handing each call line to
    // `earlier_call`. It keeps 24 bytes a call of the batch, within the memory limit. Throws
    // InputError, leaving the file as it was, when it holds anything but lines of this very batch:
    // a line that is no call line or summary of a batch, a call that is not this batch's call at
    // its index (call_identity.h) or is none of its calls, a call given twice, a summary before the
    // last line, a line of a newer vek-host, or 64-bit figures in neither form; OutputError when it
    // cannot be read, written or locked.
    BatchOutput(std::string path, const BatchDescription& batch, const EarlierCall& earlier_call);

    // A file batch's files whose calls the file holds are this batch's too: for each, the
    // digest of the text it holds now, none when it cannot be read (its calls then end in
    // errors). InputError when one holds another text than its calls read.
    using DigestNow = std::function<std::optional<std::string>(std::size_t file)>;
    void check_files(const BatchDescription& batch, const DigestNow& digest_now) const;

    // The positions k in the batch's shard (in the whole batch when it has none) of the calls
    // the file lacked when it was opened, in index order.
    const std::vector<std::uint64_t>& missing() const noexcept { return missing_; }
    std::uint64_t calls_found() const noexcept { return spans_.size() - missing_.size(); }
    // The summary of an earlier run of the whole batch, when the file already is its complete
    // output: then nothing is to run, and the file stays as it is.
    const std::optional<SummarisedBatch>& complete() const noexcept { return complete_; }

    // Appends the line of the k-th call.
    void write_call(std::uint64_t k, std::string_view line);
    // Ends the file of a batch whose every call has ended: its call lines in index order, then
    // the summary line.
    void finish(std::string_view summary_line);
    // Ends the file of an interrupted run: its summary, marked partial, after the lines as they
    // are, for the next run to drop.
    void append_partial_summary(std::string_view summary_line);

    const std::string& path() const noexcept { return file_.path(); }

private:
    // Where a call's line is in the file; length 0 for a call it lacks.
    struct Span {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };

    void read_back(const BatchDescription& batch, const EarlierCall& earlier_call);
    // Keeps the call line `lines` has just read, `line`, once it is this batch's.
    void take_call(const BatchDescription& batch, const nlohmann::ordered_json& line,
                   const JsonLinesReader& lines, const EarlierCall& earlier_call);
    // Keeps the digest a call line names for its file; InputError when it names another than
    // the file's calls before it.
    void keep_digest(const BatchDescription& batch, std::uint64_t index,
                     const nlohmann::ordered_json& call, const std::string& where);
    // Whether the calls' lines are the file's first lines, in index order.
    bool in_index_order() const;
    [[noreturn]] void refuse_as_another_batch(const std::string& why) const;

    ResumableFile file_;
    std::vector<Span> spans_;
    std::vector<std::uint64_t> missing_;
    // By file, the digest its calls read back name; null where none does.
    std::vector<nlohmann::ordered_json> file_digests_;
    std::optional<SummarisedBatch> complete_;
};

} // namespace vek::host
