/*
 * Keeps a batch's output file and an index of where each call's line lies in it. Opening a file
 * that has content parses its whole lines, checks each against the batch and records its span;
 * calls left without a span become the missing ones. New lines are appended and indexed as they
 * come, and the end of the batch puts them in index order only if they are not so already.
 * Refusals while reading back are thrown before the file is cut, so a refused file keeps its
 * bytes.
 */
#include "host/vek-host/batch/batch_output.h"

#include "host/vek-host/batch/call_identity.h"
#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <limits>
#include <string_view>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
namespace key = record_key;

// How every line the batch writes begins: a line cut short by an interrupted write begins so
// too, or is shorter than it.
constexpr std::string_view kLineStart = "{\"record\":\"";

// Tested both ways because a fragment may be longer or shorter than the fixed start: {"rec passes
// as a beginning of it, while {"x passes neither test.
bool begins_a_line(std::string_view text) {
    return text.starts_with(kLineStart) || kLineStart.starts_with(text);
}

// Whether a summary read back names this very batch, whatever processes it ran at a time.
bool summarises(const SummarisedBatch& summary, const BatchDescription& batch) {
    // The number of jobs does not make another batch, so it is levelled before the identities are
    // compared. The shard is levelled too and compared by its text instead, an absent one counting
    // as the default shard.
    BatchDescription held = summary.batch;
    held.jobs = batch.jobs;
    held.shard = batch.shard;
    return batch_identity(held) == batch_identity(batch) &&
           summary.shard.text() == batch.shard.value_or(BatchShard{}).text();
}

} // namespace

BatchOutput::BatchOutput(std::string path, const BatchDescription& batch,
                         const EarlierCall& earlier_call)
    : file_(std::move(path), "batch") {
    std::uint64_t calls = batch.shard.value_or(BatchShard{}).size(batch.calls());
    constexpr std::uint64_t kBytesPerCall = sizeof(Span) + sizeof(std::uint64_t);
    std::string what = "the output file's index of " + std::to_string(calls) + " calls (" +
                       std::to_string(kBytesPerCall) + " bytes a call)";
    // Checked before the multiplication: a product that wrapped round would look small and pass
    // the memory limit below.
    if (calls > std::numeric_limits<std::uint64_t>::max() / kBytesPerCall) {
        throw InputError(what + " needs more bytes than 64 bits can count");
    }
    check_memory_limit(what, calls * kBytesPerCall);
    // Every span starts with length 0, which marks a call the file lacks until its line is read
    // back or written.
    spans_.resize(calls);
    file_digests_.resize(batch.files.size());
    if (file_.size() != 0) {
        read_back(batch, earlier_call);
    }
    // For a complete file the list stays empty, so nothing is left to run and calls_found() gives
    // the full count.
    if (!complete_) {
        missing_.reserve(calls);
        for (std::uint64_t k = 0; k < calls; ++k) {
            if (spans_[k].length == 0) {
                missing_.push_back(k);
            }
        }
    }
}

void BatchOutput::refuse_as_another_batch(const std::string& why) const {
    throw InputError(file_.quoted() + " holds another batch (" + why +
                     "); give another --output, or remove the file to start afresh");
}

void BatchOutput::keep_digest(const BatchDescription& batch, std::uint64_t index, const Json& call,
                              const std::string& where) {
    const Json& digest = named_formula_sha256(call);
    // A call that names no digest, such as one whose file could not be read, neither sets its
    // file's digest nor contradicts it.
    if (batch.files.empty() || !digest.is_string()) {
        return;
    }
    // Calls are numbered file by file: with 3 seeds a file, call 7 belongs to file 2. The caller
    // has already checked the index against the batch's calls, so seeds is not 0 here.
    Json& kept = file_digests_[index / batch.seeds];
    if (kept.is_null()) {
        kept = digest;
    } else if (kept != digest) {
        throw InputError(where + " names another formula_sha256 of its file than the calls "
                                 "before it: not the output of one batch");
    }
}

void BatchOutput::check_files(const BatchDescription& batch, const DigestNow& digest_now) const {
    for (std::size_t file = 0; file < file_digests_.size(); ++file) {
        if (file_digests_[file].is_null()) {
            continue;
        }
        std::optional<std::string> now = digest_now(file);
        // A file that cannot be read now gives no digest and is let through; only a digest that
        // differs refuses the batch.
        if (now && *now != file_digests_[file].get<std::string>()) {
            refuse_as_another_batch("its calls of " + batch.files[file] +
                                    " read a text of SHA-256 " +
                                    file_digests_[file].get<std::string>() +
                                    ", and the file now holds one of SHA-256 " + *now);
        }
    }
}

void BatchOutput::read_back(const BatchDescription& batch, const EarlierCall& earlier_call) {
    const std::uint64_t held_bytes = 0;
    JsonLinesReader lines(file_.text(), file_.quoted(), held_bytes,
                          JsonLinesReader::Naming::line_of_input);
    std::uint64_t calls_found = 0;
    std::optional<Json> summary;
    std::string summary_place;
    std::uint64_t summary_offset = 0;
    // The lines up to the last line break; what follows it is a line an interrupted run did not
    // finish.
    while (lines.next() && lines.ended_by_line_break()) {
        // Reached only by another whole line after the summary. An unfinished one ends the loop
        // before this test and is cut off below.
        if (summary) {
            throw InputError(summary_place + " is a summary before the last line: not the "
                                             "output of one batch");
        }
        JsonLine parsed = lines.parse();
        if (parsed.fault == JsonLine::Fault::nested_too_deep) {
            throw InputError(lines.where() + " is " + nested_too_deep_text() +
                             ": not a line of a batch");
        }
        if (parsed.fault != JsonLine::Fault::none) {
            throw InputError(lines.where() + " is not a JSON object");
        }
        check_schema_version(parsed.object, lines.where());
        if (summary_of(parsed.object)) {
            summary = std::move(parsed.object);
            summary_place = lines.where();
            summary_offset = lines.line_offset();
            continue;
        }
        take_call(batch, parsed.object, lines, earlier_call);
        ++calls_found;
    }
    // Where the whole lines end. What follows is dropped only if it looks like the start of a
    // batch's line, so that a foreign file is refused and not shortened.
    std::uint64_t kept = lines.line_offset();
    if (!lines.ended_by_line_break() && !lines.text().empty() && !begins_a_line(lines.text())) {
        throw InputError(lines.where() + " is not a whole line, nor the beginning of one that a "
                                         "batch writes: not the output of a batch");
    }
    if (summary) {
        RecordFields fields(*summary_of(*summary), summary_place, "the summary",
                            RecordFields::Wording::no_valid_field);
        SummarisedBatch summarised = read_batch_summary(fields);
        // The summary stands only if every call was found, nothing follows it, it is not marked
        // partial and it names this batch. Otherwise the cut moves back to where it starts, which
        // keeps the call lines and drops it along with any unfinished tail.
        if (calls_found == spans_.size() && kept == file_.size() && !fields.has(key::kPartial) &&
            summarises(summarised, batch)) {
            complete_ = std::move(summarised);
            return;
        }
        kept = summary_offset;
    }
    file_.truncate(kept);
}

void BatchOutput::take_call(const BatchDescription& batch, const Json& line,
                            const JsonLinesReader& lines, const EarlierCall& earlier_call) {
    // Throws every time, so the code after a refusal may rely on what was tested, such as the
    // index being there.
    auto refuse = [&](const std::string& why) { throw InputError(lines.where() + " " + why); };
    std::optional<std::uint64_t> index = call_index(line);
    if (!index || !holds_call_figures(line)) {
        refuse("is not a call line of a batch");
    }
    check_wide_figures(
        RecordFields(line, lines.where(), "the call", RecordFields::Wording::missing_or_not));
    const BatchShard shard = batch.shard.value_or(BatchShard{});
    std::string call =
        "line " + std::to_string(lines.line_number()) + ", the call " + std::to_string(*index);
    if (*index >= batch.calls() || !shard.contains(*index)) {
        refuse_as_another_batch(call + ", is none of " +
                                (batch.shard ? "shard " + shard.text() + "'s calls of " : "") +
                                "this batch's " + std::to_string(batch.calls()));
    }
    if (std::optional<std::string> difference = call_identity_difference(batch, *index, line)) {
        refuse_as_another_batch(call + ": " + *difference);
    }
    // Turns the index in the batch into a position in the shard: in shard 1/4, call 9 is at (9 -
    // 1) / 4 = 2, after calls 1 and 5. The range and shard test above keeps the position within
    // the spans.
    Span& span = spans_[(*index - shard.index) / shard.count];
    if (span.length != 0) {
        refuse("repeats the call " + std::to_string(*index));
    }
    keep_digest(batch, *index, line, lines.where());
    // Calls are handed over in the order of the file, which need not be index order. A JSON error
    // from the receiver is reported as a bad line, and the span is set only once the receiver has
    // accepted the call.
    try {
        earlier_call(*index, line);
    } catch (const Json::exception&) {
        refuse("is not a call line of a batch");
    }
    span = {lines.line_offset(), lines.text().size()};
}

void BatchOutput::write_call(std::uint64_t k, std::string_view line) {
    // Taken before the append, while the file's size is still the offset at which this line will
    // start.
    spans_.at(k) = {file_.size(), line.size()};
    file_.append_line(line);
}

// Adds up where each line would start if they lay in index order, one byte more than its length
// for the line break. Lines of 10 and 20 bytes must start at 0 and 11, in a file of 32 bytes. The
// last comparison rules out anything after them.
bool BatchOutput::in_index_order() const {
    std::uint64_t next = 0;
    for (const Span& span : spans_) {
        if (span.offset != next) {
            return false;
        }
        next += span.length + 1;
    }
    return next == file_.size();
}

void BatchOutput::finish(std::string_view summary_line) {
    if (in_index_order()) {
        file_.append_line(summary_line);
        return;
    }
    // The lines are copied from the old contents by their spans. The spans are not updated to the
    // new order, so this has to be the last use of them.
    file_.replace([&](BufferedOutput& output) {
        for (const Span& span : spans_) {
            output.append(file_.read_at(span.offset, span.length));
            output.append("\n");
        }
        output.append(summary_line);
        output.append("\n");
    });
}

void BatchOutput::append_partial_summary(std::string_view summary_line) {
    file_.append_line(summary_line);
}

} // namespace vek::host
