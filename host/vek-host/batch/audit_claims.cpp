/*
 * Checks what the lines of one input claim about each other: that the calls a summary covers are
 * there, each once, and that its figures agree with them. ClaimsCheck takes the input as a sweep
 * if its first line is a sweep header, and otherwise as batch outputs one after the other. Either
 * way call lines go into a CoveredCalls, which is then compared with the summary. Disagreements
 * gather in one fault list, sorted by line at the end, while completeness that could not be judged
 * is noted as unchecked. Lines arrive already classified and are parsed one by one as they are
 * needed.
 */
#include "host/vek-host/batch/audit_claims.h"

#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/shard_checks.h"
#include "host/vek-host/batch/summary_check.h"
#include "host/vek-host/batch/sweep_grid.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
namespace key = record_key;

// How many of the indexes a summary lacks are named; the rest are counted.
constexpr std::size_t kMissingNamed = 3;

// The calls that one summary covers, as the lines give them: each index once.
class CoveredCalls {
public:
    // check_ is declared before fault_ and so is initialised while fault still holds its target;
    // with the two members swapped, check_ would get a moved-from one.
    CoveredCalls(const BatchDescription& batch, SummaryCheck::Fault fault)
        : check_(batch, fault), fault_(std::move(fault)) {}

    // A line of an index the summary covers; one given before is a fault, and not counted again.
    void add(std::uint64_t line, std::uint64_t index, const Json& call) {
        auto [earlier, fresh] = seen_.emplace(index, line);
        if (!fresh) {
            fault_(line, "index " + std::to_string(index) + " is given twice, first on line " +
                             std::to_string(earlier->second));
            return;
        }
        check_.check_call(line, index, call);
    }

    // The summary on line `line` covers `count` calls, the k-th of index `index_of(k)`: those
    // no line gives are a fault, and so is each figure the lines do not have.
    void check_summary(std::uint64_t line, const RecordFields& summary, std::uint64_t count,
                       const std::function<std::uint64_t(std::uint64_t)>& index_of) {
        // Comparing sizes is enough when the caller has added only indexes that index_of yields,
        // since seen_ holds each once. It also keeps the subtraction below from wrapping.
        if (seen_.size() < count) {
            std::string missing;
            std::uint64_t named = 0;
            // Stops as soon as three are named. With a count of 10 and lines for 0, 1 and 2,
            // lacking is 7 and the message reads "indexes 3, 4, 5 and 4 more".
            for (std::uint64_t k = 0; k < count && named < kMissingNamed; ++k) {
                if (!seen_.contains(index_of(k))) {
                    missing += (named++ == 0 ? "" : ", ") + std::to_string(index_of(k));
                }
            }
            std::uint64_t lacking = count - seen_.size();
            fault_(
                line,
                "the summary covers " + std::to_string(count) + " calls, and no line has " +
                    (lacking == 1 ? "index " : "indexes ") + missing +
                    (lacking > named ? " and " + std::to_string(lacking - named) + " more" : ""));
        }
        for (const std::string& difference : check_.figure_differences(summary)) {
            fault_(line, difference);
        }
    }

private:
    SummaryCheck check_;
    SummaryCheck::Fault fault_;
    std::unordered_map<std::uint64_t, std::uint64_t> seen_;
};

// Good for one run, which moves claims_ out. It keeps references to the name, the lines and the
// parse function, so all three must outlive it.
class ClaimsCheck {
public:
    ClaimsCheck(const std::string& name, const std::vector<InputLine>& lines,
                const std::function<Json(std::size_t)>& parse)
        : name_(name), lines_(lines), parse_(parse) {}

    InputClaims run() {
        for (const InputLine& line : lines_) {
            // Counted ahead of the checks, so a line that is later faulted is in the totals too.
            claims_.call_lines += line.kind == InputLine::Kind::call;
            claims_.summaries += line.kind == InputLine::Kind::summary;
        }
        // An empty input takes the batch path, which then finds nothing to do.
        if (!lines_.empty() && lines_.front().kind == InputLine::Kind::sweep_header) {
            check_sweep();
        } else {
            check_batches();
        }
        // By line, and on one line in the order they were found.
        std::vector<std::size_t> order(faults_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair(faults_[a].first, a) < std::pair(faults_[b].first, b);
        });
        for (std::size_t i : order) {
            claims_.differences.push_back("line " + std::to_string(faults_[i].first) + ": " +
                                          faults_[i].second);
        }
        return std::move(claims_);
    }

private:
    std::string place(std::uint64_t line) const { return name_ + " line " + std::to_string(line); }

    // The function captures this, so a CoveredCalls that holds it must not outlive the
    // ClaimsCheck; those made here are locals of its own methods.
    SummaryCheck::Fault fault() {
        return [this](std::uint64_t line, const std::string& what) {
            faults_.emplace_back(line, what);
        };
    }

    void misplaced_header(const InputLine& line) {
        faults_.emplace_back(line.number,
                             "a sweep's header, which begins a sweep's file and no other line");
    }

    // Batch outputs, one after the other: the call lines before a summary are its calls.
    void check_batches() {
        // Positions in lines_, not parsed calls: each is parsed only once its summary has been
        // reached. For call, call, summary, call, the first two are checked with the summary and
        // the last is left over. A solve line or a misplaced header neither joins the list nor
        // ends it.
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            switch (lines_[i].kind) {
            case InputLine::Kind::call:
                pending.push_back(i);
                break;
            case InputLine::Kind::summary:
                check_batch(i, pending);
                pending.clear();
                break;
            case InputLine::Kind::sweep_header:
                misplaced_header(lines_[i]);
                break;
            case InputLine::Kind::solve:
                break;
            }
        }
        if (!pending.empty()) {
            claims_.unchecked.push_back(
                std::to_string(pending.size()) + " call " +
                (pending.size() == 1 ? "line has" : "lines have") +
                " no summary after them: checked line by line, the file's completeness was "
                "not checked");
        }
    }

    void check_batch(std::size_t position, const std::vector<std::size_t>& calls) {
        std::uint64_t line = lines_[position].number;
        // Keeps the parsed line alive: summary_of gives a pointer, and the summary fields are read
        // through it until the end of this method.
        Json summary_line = parse_(position);
        RecordFields summary(*summary_of(summary_line), place(line), "the summary",
                             RecordFields::Wording::missing_or_not);
        // The summary is read before its calls, although it follows them, because it gives the
        // total and the shard by which their indexes are judged.
        SummarisedBatch read = read_batch_summary(summary);
        const BatchShard shard = read.shard;
        const std::uint64_t total = read.batch.calls();
        CoveredCalls covered(read.batch, fault());
        for (std::size_t call_position : calls) {
            Json call = parse_(call_position);
            std::uint64_t number = lines_[call_position].number;
            // A call without an index takes the value total, one past the last valid index, and so
            // falls into the fault branch. With a total of 10 the valid indexes are 0 to 9, and
            // the missing one becomes 10.
            std::uint64_t index = call_index(call).value_or(total);
            if (index >= total || !shard.contains(index)) {
                faults_.emplace_back(
                    number,
                    "index " + std::to_string(index) + " is none of the summary's calls: " +
                        (shard.count > 1 ? "shard " + shard.text() + " of " : std::string()) +
                        std::to_string(total));
                // Left out of covered, so a stray line neither fills a gap nor enters the figures.
                continue;
            }
            covered.add(number, index, call);
        }
        if (summary.has(key::kPartial)) {
            claims_.unchecked.push_back(
                "the summary on line " + std::to_string(line) +
                " is of an interrupted batch: which calls it lacks was not checked");
            // A count of 0 skips the search for missing calls, so the null index_of is never
            // called; the figures are still compared with the lines that are there.
            covered.check_summary(line, summary, 0, nullptr);
            return;
        }
        // Counts the shard's own calls and maps k to an index of the whole batch, so a shard is
        // not faulted for calls that belong to the others.
        covered.check_summary(line, summary, shard.size(total),
                              [&](std::uint64_t k) { return shard.seed_index(k); });
    }

    // A sweep's file: its header, then the lines of its tracks' calls and summaries, in any order
    // but each track's summary after its calls.
    struct Track {
        // Null until track_of first meets a line of the track.
        std::unique_ptr<CoveredCalls> calls;
        // Set by the track's first summary; from then on the track takes no more calls and no
        // second summary.
        std::optional<std::uint64_t> summary_line;
    };

    void check_sweep() {
        Json header_line = parse_(0);
        RecordFields header(*sweep_header_of(header_line), place(lines_[0].number), "the header",
                            RecordFields::Wording::missing_or_not);
        SweepHeader sweep = read_sweep_header(header);
        // Sets, so that a value listed twice makes no second track: variables 100, 100, 200 with
        // two distinct ratios give 4 tracks, not 6.
        std::set<std::uint64_t> variables(sweep.variables.begin(), sweep.variables.end());
        std::set<std::uint32_t> ratios(sweep.ratios.begin(), sweep.ratios.end());
        if (variables.size() * ratios.size() > kMaxSweepTracks) {
            header.refuse("the header's grid has more than " + std::to_string(kMaxSweepTracks) +
                          " tracks");
        }
        // Filled from the grid rather than from the lines, so a track that no line mentions still
        // counts as one without a summary.
        std::map<std::string, Track> tracks;
        for (std::uint64_t count : variables) {
            for (std::uint32_t ratio : ratios) {
                tracks.emplace(sweep_track_text(count, ratio), Track{});
            }
        }
        // Gives null for a track outside the grid or one that is not a string, which the callers
        // turn into a fault. A pointer it does return has its calls set, so the callers use them
        // unchecked.
        auto track_of = [&](const Json& line) -> Track* {
            const Json& text = named_track(line);
            auto found = text.is_string() ? tracks.find(text.get<std::string>()) : tracks.end();
            if (found == tracks.end()) {
                return nullptr;
            }
            Track& track = found->second;
            if (!track.calls) {
                // The header describes the calls of all tracks alike; only the track's name is
                // filled in for this one.
                BatchDescription batch = sweep.calls;
                batch.track = found->first;
                track.calls = std::make_unique<CoveredCalls>(batch, fault());
            }
            return &track;
        };
        // Starts after the header at position 0. Solve lines match no branch and are passed over.
        for (std::size_t i = 1; i < lines_.size(); ++i) {
            const InputLine& line = lines_[i];
            if (line.kind == InputLine::Kind::sweep_header) {
                misplaced_header(line);
            } else if (line.kind == InputLine::Kind::call) {
                Json call = parse_(i);
                check_sweep_call(line.number, call, track_of(call), sweep.calls.seeds);
            } else if (line.kind == InputLine::Kind::summary) {
                Json summary_line = parse_(i);
                const Json& summary = *summary_of(summary_line);
                check_track_summary(line.number, summary, track_of(summary), sweep.calls);
            }
        }
        std::size_t unsummarised = static_cast<std::size_t>(
            std::count_if(tracks.begin(), tracks.end(),
                          [](const auto& track) { return !track.second.summary_line; }));
        if (unsummarised > 0) {
            claims_.unchecked.push_back(
                std::to_string(unsummarised) + " of the sweep's " + std::to_string(tracks.size()) +
                (tracks.size() == 1 ? " track has" : " tracks have") +
                " no summary: their calls were checked line by line, their completeness was "
                "not checked");
        }
    }

    // The null test has to come first, as the later branches read the track. A call after the
    // summary is refused because the comparison with that summary is already done. A missing index
    // becomes seeds, which the range test rejects.
    void check_sweep_call(std::uint64_t line, const Json& call, Track* track, std::uint64_t seeds) {
        std::uint64_t index = call_index(call).value_or(seeds);
        if (!track) {
            faults_.emplace_back(line, "the call's track is none of the sweep's grid");
        } else if (track->summary_line) {
            faults_.emplace_back(line, "a call of a track after the track's summary on line " +
                                           std::to_string(*track->summary_line));
        } else if (index >= seeds) {
            faults_.emplace_back(line, "index " + std::to_string(index) +
                                           " is none of the sweep's " + std::to_string(seeds) +
                                           " seeds");
        } else {
            track->calls->add(line, index, call);
        }
    }

    void check_track_summary(std::uint64_t line, const Json& summary, Track* track,
                             const BatchDescription& sweep) {
        RecordFields fields(summary, place(line), "the summary",
                            RecordFields::Wording::missing_or_not);
        BatchDescription described = read_call_description(fields);
        if (!track) {
            faults_.emplace_back(line, "a summary of a track that is none of the sweep's grid");
            return;
        }
        if (track->summary_line) {
            faults_.emplace_back(line, "a second summary of its track, after the one on line " +
                                           std::to_string(*track->summary_line));
            return;
        }
        // Marked before the comparisons, so the track is closed even if this summary turns out to
        // disagree.
        track->summary_line = line;
        BatchDescription expected = sweep;
        // The track is taken from the summary itself, since track_of has already matched it to the
        // grid; only the other parts of the description can differ.
        expected.track = described.track;
        if (std::optional<BatchDifference> difference = batch_difference(expected, described)) {
            faults_.emplace_back(line, "the summary's " + difference->what + " is " +
                                           difference->found + ", where the header's is " +
                                           difference->expected);
        }
        // Measured by the summary's own number of seeds, not the header's. If the header has 10
        // and the summary 12, indexes 10 and 11 are reported as lacking, because check_sweep_call
        // admits only 0 to 9.
        track->calls->check_summary(line, fields, described.seeds,
                                    [](std::uint64_t k) { return k; });
    }

    const std::string& name_;
    const std::vector<InputLine>& lines_;
    const std::function<Json(std::size_t)>& parse_;
    InputClaims claims_;
    std::vector<std::pair<std::uint64_t, std::string>> faults_;
};

} // namespace

// parse takes a position in lines, counted from 0, not a line number; the messages use the number
// each InputLine carries.
InputClaims check_input_claims(const std::string& name, const std::vector<InputLine>& lines,
                               const std::function<Json(std::size_t)>& parse) {
    return ClaimsCheck(name, lines, parse).run();
}

} // namespace vek::host
