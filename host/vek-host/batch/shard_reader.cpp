/*
 * Turns a stream of JSON lines into shard outputs, holding call lines back until a summary line
 * arrives and then checking them against it. The current line number is shared state: every
 * refusal takes its place from it, so the checks move it to the line they are about and back to
 * the summary's. Held call lines are emptied after each summary, which lets several outputs follow
 * one another in one input. The first fault ends the reading with an exception, so a caller gets
 * either all outputs of an input or none.
 */
#include "host/vek-host/batch/shard_reader.h"

#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/summary_check.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/sys/errors.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

// How many of the calls an output lacks a refusal names.
constexpr std::size_t kNamedMissingCalls = 10;

// The outputs of one input, `name` in refusals: its call lines are held until the summary line
// after them, and then checked against it.
class ShardReader {
public:
    // `held_bytes` is kept by reference and raised as lines are parsed, so it must outlive the
    // reader, and one total can run on over several inputs.
    ShardReader(std::string name, std::uint64_t& held_bytes)
        : name_(std::move(name)), held_bytes_(held_bytes) {}

    std::vector<ShardOutput> read(std::istream& in) {
        std::vector<ShardOutput> outputs;
        JsonLinesReader lines(in, name_, held_bytes_);
        while (lines.next()) {
            line_number_ = lines.line_number();
            Json line = parse(lines);
            const Json* summary = summary_of(line);
            if (!summary) {
                // Checked as it is read: merge prints the line as it is, and a figure that was
                // rounded on its way is not the call's.
                check_wide_figures(
                    RecordFields(line, where(), "the call", RecordFields::Wording::missing_or_not));
                // The text is moved out of the line reader, which is possible here only because
                // parsing and the figure check are already done with this line.
                calls_.push_back(
                    {line_number_, ShardCallLine{std::move(lines.text()), std::move(line)}});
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
        // Two cases end here: an input without any summary, an empty one included, and call lines
        // left over after the last summary, since check_calls empties the held lines each time.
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
        case JsonLine::Fault::duplicate_key:
            fail("not a JSON line of batch --json: it gives the key " +
                 shown_value(*line.duplicate_key) + " twice");
        }
        // Added after a successful parse and never taken back here: the call lines live on in the
        // outputs that are returned.
        held_bytes_ += parsed_line_bytes(lines.text().size());
        check_schema_version(line.object, where());
        return std::move(line.object);
    }

    // The call lines must be exactly the shard's seeds, in seed order, and agree with the
    // summary: otherwise the output was cut short or put together by hand. `summary` refuses on
    // the summary's line.
    void check_calls(const RecordFields& summary, ShardOutput& output) {
        // The loop below moves line_number_ to each call line, so the summary's own number is kept
        // aside for the refusals after it.
        std::uint64_t summary_line = line_number_;
        const BatchShard& shard = output.shard;
        const BatchDescription& batch = output.batch;
        // The callback throws through fail, so the first fault SummaryCheck reports ends the
        // reading, placed on the line that the fault names.
        SummaryCheck check(batch, [this](std::uint64_t line, const std::string& what) {
            line_number_ = line;
            fail(what);
        });
        std::uint64_t calls = shard.size(batch.calls());
        // Must come before the loop, which would report the first gap of an interrupted run as a
        // wrong index. A partial summary whose calls are all present is not refused here and goes
        // through the usual checks.
        if (summary.has(record_key::kPartial)) {
            if (std::optional<std::string> lacked = lacked_calls(shard, calls, calls_)) {
                fail("the summary of shard " + shard.text() +
                     " is partial, of a run that was interrupted: the output is not complete; " +
                     *lacked);
            }
        }
        std::uint64_t expected = 0;
        for (auto& [line_number, line] : calls_) {
            line_number_ = line_number;
            std::uint64_t index = index_of(line.call);
            // `k` is the line's position in the shard and decides which index is due. If the
            // shard's indexes begin 1, 5, 9 and the second line has 9, then k is 1, 5 is due, and
            // the line is refused. The test against `calls` comes first so that seed_index is not
            // asked for a position beyond the shard's end.
            std::uint64_t k = expected++;
            if (k >= calls || index != shard.seed_index(k)) {
                std::string unit = batch.files.empty() ? "seed" : "call";
                fail(unit + " index " + std::to_string(index) + " where shard " + shard.text() +
                     " of " + std::to_string(batch.calls()) + " " + unit + "s has " +
                     (k < calls ? std::to_string(shard.seed_index(k)) : std::string("no more")));
            }
            // Checked before the next statement moves the line away, after which line.call no
            // longer holds the call.
            check.check_call(line_number, index, line.call);
            output.calls.emplace_back(index, std::move(line));
        }
        calls_.clear();
        line_number_ = summary_line;
        // Only too few lines can get this far, as a surplus line fails in the loop. The lines are
        // by now in output.calls, so that list is searched for what is lacking, not the emptied
        // calls_.
        if (expected != calls) {
            fail("the summary of shard " + shard.text() + " follows " + std::to_string(expected) +
                 " call lines where the shard has " + std::to_string(calls) +
                 ": the output is not complete; " +
                 lacked_calls(shard, calls, output.calls).value_or(""));
        }
        // Compared last, when the lines are known to be complete, so a difference is not merely
        // the effect of missing calls. Only the first one is shown.
        if (std::vector<std::string> differences = check.figure_differences(summary);
            !differences.empty()) {
            fail("the summary's counts differ from the call lines before it: " +
                 differences.front());
        }
    }

    // "it lacks the calls 5, 9 and 13 of the shard's 12", the first few of them: the shard's
    // calls that none of the lines `held` is; none when it lacks none.
    static std::optional<std::string>
    lacked_calls(const BatchShard& shard, std::uint64_t calls,
                 const std::vector<std::pair<std::uint64_t, ShardCallLine>>& held) {
        // A set, because the lines of a partial output have not been checked yet and may be out of
        // order or repeated. A line without a call index is passed over.
        std::set<std::uint64_t> present;
        for (const auto& [position, line] : held) {
            if (std::optional<std::uint64_t> found = call_index(line.call)) {
                present.insert(*found);
            }
        }
        std::vector<std::uint64_t> lacked;
        std::uint64_t count = 0;
        // The count is raised for each lacking call, even once ten are listed, because the
        // increment is part of the condition. The remainder given below depends on that.
        for (std::uint64_t k = 0; k < calls; ++k) {
            if (!present.contains(shard.seed_index(k)) && ++count <= kNamedMissingCalls) {
                lacked.push_back(shard.seed_index(k));
            }
        }
        std::string text;
        // The last item is joined by "and" only when the list is whole. With 3 lacking the text is
        // "5, 9 and 13"; with 12 lacking, ten are joined by commas and " and 2 more" follows.
        for (std::size_t i = 0; i < lacked.size(); ++i) {
            text += (i == 0                                             ? ""
                     : i + 1 == lacked.size() && count == lacked.size() ? " and "
                                                                        : ", ") +
                    std::to_string(lacked[i]);
        }
        if (count == 0) {
            return std::nullopt;
        }
        if (count > lacked.size()) {
            text += " and " + std::to_string(count - lacked.size()) + " more";
        }
        return "it lacks " + std::string(count == 1 ? "the call " : "the calls ") + text +
               " of the shard's " + std::to_string(calls);
    }

    // A line that is no summary is held as a call without further proof; one that has no call
    // index is refused here, on its own line, because the caller has already set line_number_.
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
    // The call lines since the last summary, each with its input line number. The outputs use the
    // same pair type with the seed index in that place, so lacked_calls can take either list and
    // reads the index from the call itself.
    std::vector<std::pair<std::uint64_t, ShardCallLine>> calls_;
};

} // namespace

// Each input gets a reader of its own, so line numbers and held lines start afresh, while
// `held_bytes` carries on.
std::vector<ShardOutput> read_shard_outputs(const std::string& file, std::uint64_t& held_bytes) {
    if (file == "-") {
        return ShardReader("standard input", held_bytes).read(std::cin);
    }
    std::ifstream in(file);
    if (!in) {
        throw InputError("cannot open " + file + ": " + std::strerror(errno));
    }
    return ShardReader(file, held_bytes).read(in);
}

} // namespace vek::host
