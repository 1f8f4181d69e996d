#include "host/vek-host/batch/sweep_output.h"

#include "host/vek-host/batch/record_fields.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/record_lines.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/batch/wide_figure.h"
#include "host/vek-host/io/json_lines_reader.h"
#include "host/vek-host/io/text_within_limit.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/parent_only_descriptors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

[[noreturn]] void throw_system(const std::string& what, const std::string& path) {
    throw OutputError("cannot " + what + " " + in_quotes(path) + ": " + std::strerror(errno));
}

std::string read_all(int descriptor, const std::string& path) {
    std::string text;
    char chunk[1 << 16];
    while (true) {
        ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw_system("read", path);
        }
        if (count == 0) {
            return text;
        }
        append_within_memory_limit(text, {chunk, static_cast<std::size_t>(count)}, 0,
                                   in_quotes(path));
    }
}

// The output file, opened or created, never through a symbolic link: one planted at the path
// would make the sweep write, or create, a file it was not given. A file created between the
// two attempts (another sweep starting) is opened by the second.
int open_without_following(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int descriptor = ::open(path.c_str(), kFlags);
        if (descriptor < 0 && errno == ENOENT) {
            descriptor = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        }
        if (descriptor >= 0) {
            return descriptor;
        }
        if (errno == ELOOP) {
            throw OutputError(in_quotes(path) +
                              " is a symbolic link; a sweep writes only a file at the path itself");
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw_system("open", path);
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

// The first argument in which the arguments `found` in a file's header differ from this sweep's,
// for the refusal's message; none when they are this sweep's.
std::optional<std::string> first_difference(const Json& found, const Json& wanted) {
    for (const auto& [name, value] : wanted.items()) {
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
                return "it holds more arguments than this sweep's";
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
                         const EarlierCall& earlier_call)
    : path_(std::move(path)) {
    if (path_.empty()) {
        throw OutputError("the output file name is empty");
    }
    descriptor_ = open_without_following(path_);
    keep_from_children(descriptor_);
    try {
        struct stat status{};
        if (::fstat(descriptor_, &status) != 0) {
            throw_system("examine", path_);
        }
        if (!S_ISREG(status.st_mode)) {
            throw OutputError(in_quotes(path_) + " is not a regular file");
        }
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                throw OutputError(in_quotes(path_) + " is being written by another sweep");
            }
            throw_system("lock", path_);
        }
        output_.emplace(descriptor_, in_quotes(path_));
        std::string text = read_all(descriptor_, path_);
        if (text.empty()) {
            write_line(sweep_header_line(sweep));
        } else {
            read_back(std::move(text), sweep, tracks, seeds, earlier_call);
        }
    } catch (...) {
        stop_keeping_from_children(descriptor_);
        ::close(descriptor_);
        throw;
    }
}

SweepOutput::~SweepOutput() {
    stop_keeping_from_children(descriptor_);
    ::close(descriptor_);
}

void SweepOutput::read_back(std::string text, const Json& sweep,
                            const std::vector<std::string>& tracks, std::uint64_t seeds,
                            const EarlierCall& earlier_call) {
    // The file's text is held whole while its lines are read.
    const std::uint64_t held_bytes = text.size();
    std::istringstream in(std::move(text));
    JsonLinesReader lines(in, in_quotes(path_), held_bytes, JsonLinesReader::Naming::line_of_input);
    std::optional<Json> header;
    std::string header_place;
    if (lines.next() && lines.ended_by_line_break()) {
        header_place = lines.where();
        JsonLine line = lines.parse();
        if (line.fault == JsonLine::Fault::none) {
            header = std::move(line.object);
        }
    }
    check_header(header, header_place, sweep, path_);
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
        if (!index || !holds_call_figures(line) || *index >= seeds) {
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
        if (calls_of_track[track] != seeds) {
            throw InputError(in_quotes(path_) + " summarises the track " + tracks[track] +
                             " but lacks some of its calls");
        }
    }
    if (lines.line_offset() != held_bytes &&
        ::ftruncate(descriptor_, static_cast<off_t>(lines.line_offset())) != 0) {
        throw_system("truncate", path_);
    }
}

void SweepOutput::write_line(const Json& line) {
    output_->append(line.dump());
    output_->append("\n");
    output_->flush();
}

} // namespace vek::host
