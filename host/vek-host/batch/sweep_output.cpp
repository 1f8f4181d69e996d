#include "host/vek-host/batch/sweep_output.h"

#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/wide_figure.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/sys/errors.h"

#include <map>
#include <optional>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

// An argument of a header as headers are compared: the fuel budget as a JSON integer, whichever
// form the header gives it, and an argument missing from a header written before there was one
// as null, its value when none was given.
Json argument(const Json& arguments, const std::string& name) {
    if (!arguments.is_object() || !arguments.contains(name)) {
        return nullptr;
    }
    const Json& value = arguments.at(name);
    if (name == record_key::kFuelBudget) {
        WideFigure budget = read_wide_figure(value, FigureType::budget);
        if (budget.fault == WideFigure::Fault::none) {
            return std::move(budget.value);
        }
    }
    return value;
}

// Whether a header leaves out an argument that it may: one written before records named the
// metering has no metering_sha256, and its module_sha256, compared as well, names the metering.
bool may_leave_out(const Json& found, const std::string& name) {
    return name == record_key::kMeteringSha256 && found.is_object() && !found.contains(name);
}

// The first argument in which the arguments `found` in a file's header differ from this sweep's,
// for the refusal's message; none when they are this sweep's.
std::optional<std::string> first_difference(const Json& found, const Json& wanted) {
    for (const auto& [name, value] : wanted.items()) {
        if (may_leave_out(found, name)) {
            continue;
        }
        Json was = argument(found, name);
        Json now = argument(wanted, name);
        if (was != now) {
            return "its " + name + " is " + (found.contains(name) ? was.dump() : "missing") +
                   ", not " + now.dump();
        }
    }
    if (found.is_object()) {
        for (const auto& [name, value] : found.items()) {
            if (!wanted.contains(name)) {
                return "its " + name + " is " + value.dump() + ", where this sweep has none";
            }
        }
    }
    return std::nullopt;
}

// Refuses a file whose first line, read as `header` from `place`, is not this very sweep's
// header: of another sweep, of a newer vek-host, or with a budget that is none.
void check_header(const std::optional<Json>& header, const std::string& place, const Json& sweep,
                  const std::string& path) {
    const Json* arguments = header ? sweep_header_of(*header) : nullptr;
    if (!arguments) {
        throw InputError(in_quotes(path) + " is not the output of a sweep: its first line is not "
                                           "{\"sweep\": ...}; give another --output");
    }
    check_schema_version(*header, place);
    if (arguments->is_object()) {
        RecordFields(*arguments, place, "the header", RecordFields::Wording::missing_or_not)
            .figure_unless_null(record_key::kFuelBudget, FigureType::budget);
    }
    if (std::optional<std::string> difference = first_difference(*arguments, sweep)) {
        throw InputError(in_quotes(path) + " holds a sweep with other arguments (" + *difference +
                         "); give another --output, or remove the file to start afresh");
    }
}

} // namespace

SweepOutput::SweepOutput(std::string path, const Json& sweep,
                         const std::vector<std::string>& tracks, std::uint64_t seeds,
                         const std::optional<BatchShard>& shard, const EarlierCall& earlier_call)
    : file_(std::move(path), "sweep") {
    if (file_.size() == 0) {
        write_line(sweep_header_line(sweep));
    } else {
        read_back(sweep, tracks, seeds, shard.value_or(BatchShard{}), earlier_call);
    }
}

void SweepOutput::read_back(const Json& sweep, const std::vector<std::string>& tracks,
                            std::uint64_t seeds, const BatchShard& shard,
                            const EarlierCall& earlier_call) {
    const std::uint64_t held_bytes = 0;
    JsonLinesReader lines(file_.text(), file_.quoted(), held_bytes,
                          JsonLinesReader::Naming::line_of_input);
    std::optional<Json> header;
    std::string header_place;
    if (lines.next() && lines.ended_by_line_break()) {
        header_place = lines.where();
        JsonLine line = lines.parse();
        if (line.fault == JsonLine::Fault::none) {
            header = std::move(line.object);
        }
    }
    check_header(header, header_place, sweep, file_.path());
    std::map<std::string, std::size_t> position;
    for (std::size_t track = 0; track < tracks.size(); ++track) {
        position.emplace(tracks[track], track);
    }
    std::vector<std::uint64_t> calls_of_track(tracks.size());
    // The lines up to the last line break: what follows it is a line an interrupted run did not
    // finish, which is dropped.
    while (lines.next() && lines.ended_by_line_break()) {
        auto refuse = [&](const std::string& why) { throw InputError(lines.where() + " " + why); };
        JsonLine parsed = lines.parse();
        if (parsed.fault == JsonLine::Fault::nested_too_deep) {
            refuse("is " + nested_too_deep_text() + ": not a line of a sweep");
        }
        if (parsed.fault == JsonLine::Fault::duplicate_key) {
            refuse("gives the key " + shown_value(*parsed.duplicate_key) +
                   " twice: not a line of a sweep");
        }
        if (parsed.fault != JsonLine::Fault::none) {
            refuse("is not a JSON object");
        }
        const Json& line = parsed.object;
        check_schema_version(line, lines.where());
        const Json* summary_held = summary_of(line);
        bool summary = summary_held && summary_held->is_object();
        const Json& track_text = named_track(summary ? *summary_held : line);
        auto found =
            track_text.is_string() ? position.find(track_text.get<std::string>()) : position.end();
        if (found == position.end()) {
            refuse("names no track of this sweep");
        }
        auto [text_of_track, track] = *found;
        if (summary) {
            if (!summarised_.insert(track).second) {
                refuse("summarises the track " + text_of_track + " a second time");
            }
            continue;
        }
        std::optional<std::uint64_t> index = call_index(line);
        if (!index || !holds_call_figures(line) || *index >= seeds || !shard.contains(*index)) {
            refuse("is not a call of this sweep");
        }
        check_wide_figures(
            RecordFields(line, lines.where(), "the call", RecordFields::Wording::missing_or_not));
        if (!earlier_calls_.emplace(track, *index).second) {
            refuse("repeats the call " + std::to_string(*index) + " of the track " + text_of_track);
        }
        earlier_call(track, *index, line);
        ++calls_of_track[track];
    }
    for (std::size_t track : summarised_) {
        if (calls_of_track[track] != shard.size(seeds)) {
            throw InputError(file_.quoted() + " summarises the track " + tracks[track] +
                             " but lacks some of its calls");
        }
    }
    file_.truncate(lines.line_offset());
}

void SweepOutput::write_line(const Json& line) {
    file_.append_line(line.dump());
}

} // namespace vek::host
