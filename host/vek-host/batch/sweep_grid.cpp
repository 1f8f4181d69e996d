/*
 * Turns the texts of --variables and --ratios into number lists and pairs them into the tracks of
 * a sweep. Both lists are cut at commas and read by one strict number parser, whose refusals quote
 * the whole option text as well as the bad part. Ranges are expanded while parsing but cut off
 * just past the track limit, and the grid's size is judged only when the tracks are built.
 * Repeated values pass the parsers and are refused there too.
 */
#include "host/vek-host/batch/sweep_grid.h"

#include "challenges/satisfiability/generator.h"
#include "host/vek-host/io/challenge_source.h"
#include "host/vek-host/sys/errors.h"

#include <charconv>
#include <limits>
#include <set>
#include <utility>

namespace vek::host {
namespace {

// Gives at least one part, and keeps empty ones: "1000," yields "1000" and "", and an empty text
// yields one empty part. parse_number then refuses the empty part. The parts are views into
// `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

// An unsigned decimal number that fits T, all of `text` and nothing else.
template <class T>
T parse_number(std::string_view option, std::string_view text, std::string_view whole) {
    T value = 0;
    // from_chars accepts neither a leading space nor a plus sign, and it stops without an error at
    // the first character that is no digit. Comparing `end` with the end of the text is what
    // refuses "12a".
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw InputError(std::string(option) + ": '" + std::string(whole) + "': '" +
                         std::string(text) + "' is not an unsigned decimal number of at most " +
                         std::to_string(std::numeric_limits<T>::max()));
    }
    return value;
}

// Appends FIRST, then each further STEP up to LAST: "3000:3250:100" adds 3000, 3100 and 3200,
// since 3300 is past the end.
void add_ratio_range(std::string_view item, std::string_view whole,
                     std::vector<std::uint32_t>& ratios) {
    std::vector<std::string_view> bounds = split(item, ':');
    if (bounds.size() != 3) {
        throw InputError("--ratios: '" + std::string(whole) + "': '" + std::string(item) +
                         "' is neither a ratio nor FIRST:LAST:STEP");
    }
    auto first = parse_number<std::uint32_t>("--ratios", bounds[0], whole);
    auto last = parse_number<std::uint32_t>("--ratios", bounds[1], whole);
    auto step = parse_number<std::uint32_t>("--ratios", bounds[2], whole);
    // A step of 0 would keep the loop below from ending, and a FIRST above LAST would add nothing
    // without a word.
    if (step == 0 || first > last) {
        throw InputError("--ratios: '" + std::string(whole) + "': the range '" + std::string(item) +
                         "' needs FIRST <= LAST and a STEP above 0");
    }
    // 64-bit steps: the last ratio plus a step may not fit 32 bits.
    for (std::uint64_t ratio = first; ratio <= last; ratio += step) {
        // The list may grow to one more than the limit before this stops it, and that one is
        // needed: at exactly the limit, a cut range paired with a single variable count would pass
        // as a whole grid. "0:4294967295:1" alone stops at 100001 ratios.
        if (ratios.size() > kMaxSweepTracks) {
            return; // sweep_tracks refuses the grid
        }
        ratios.push_back(static_cast<std::uint32_t>(ratio));
    }
}

} // namespace

std::vector<std::uint64_t> parse_variable_list(std::string_view text) {
    std::vector<std::uint64_t> variables;
    for (std::string_view item : split(text, ',')) {
        auto count = parse_number<std::uint64_t>("--variables", item, text);
        // Checked on the 64-bit value, so a count too large for the generator is refused with its
        // own number in the message.
        if (count < 1 || count > challenges::satisfiability::kMaxNumVariables) {
            throw InputError("--variables: '" + std::string(text) +
                             "': a variable count must lie "
                             "in 1.." +
                             std::to_string(challenges::satisfiability::kMaxNumVariables) +
                             ", but one is " + std::to_string(count));
        }
        variables.push_back(count);
    }
    return variables;
}

std::vector<std::uint32_t> parse_ratio_list(std::string_view text) {
    std::vector<std::uint32_t> ratios;
    for (std::string_view item : split(text, ',')) {
        // A colon alone decides how an item is read, so single ratios and ranges can be mixed in
        // one list and keep their order.
        if (item.find(':') == std::string_view::npos) {
            ratios.push_back(parse_number<std::uint32_t>("--ratios", item, text));
        } else {
            add_ratio_range(item, text, ratios);
        }
    }
    return ratios;
}

std::string sweep_track_text(std::uint64_t num_variables, std::uint32_t clause_ratio) {
    return "num_variables=" + std::to_string(num_variables) +
           ",clause_ratio=" + std::to_string(clause_ratio);
}

std::vector<SweepTrack> sweep_tracks(const std::vector<std::uint64_t>& variables,
                                     const std::vector<std::uint32_t>& ratios) {
    // Comes before the tracks are built, so an oversized grid costs no more than its two lists.
    if (variables.size() * ratios.size() > kMaxSweepTracks) {
        throw InputError("the grid of --variables and --ratios has more than " +
                         std::to_string(kMaxSweepTracks) + " tracks");
    }
    // Once per ratio, not per track.
    for (std::uint32_t ratio : std::set<std::uint32_t>(ratios.begin(), ratios.end())) {
        warn_if_ratio_looks_per_variable("--ratios", {1, ratio});
    }
    std::vector<SweepTrack> tracks;
    std::set<std::pair<std::uint64_t, std::uint32_t>> seen;
    for (std::uint64_t num_variables : variables) {
        for (std::uint32_t ratio : ratios) {
            std::string text = sweep_track_text(num_variables, ratio);
            // Numbers are compared, not the texts given, so "1000,01000" is a repeat, and so is
            // "3000:3200:100,3100", where the range already holds 3100.
            if (!seen.emplace(num_variables, ratio).second) {
                throw InputError("the grid of --variables and --ratios names the track " + text +
                                 " twice");
            }
            // The track is made from the very text that is stored beside it, so the two cannot
            // differ.
            tracks.push_back({text, drawable_track(text)});
        }
    }
    return tracks;
}

} // namespace vek::host
