/*
 * Renders a batch's progress either as a bar line fitted to a width or as a log line of any
 * length. Both start from the same list of ranked figures: the log joins them all, while the bar
 * line drops the highest rank until the rest fits. No state is kept between calls, so a line
 * depends on its arguments alone.
 */
#include "host/vek-host/batch/progress_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vek::host {
namespace {

// Limits for the inside of the bar, without its brackets.
constexpr std::size_t kWidestBar = 30;
constexpr std::size_t kNarrowestBar = 10;

// A figure of the line; `rank` orders how long it stays on a narrow line, 0 staying longest.
struct Field {
    std::string text;
    int rank;
};

std::string count_field(std::string_view name, std::uint64_t count) {
    return std::string(name) + " " + std::to_string(count);
}

// The figures in the order they are shown. `all_counts`: every count, zero or not, as a log
// shows them; otherwise only those of out of fuel, out of memory and timed out that are not zero.
std::vector<Field> fields(const ProgressFigures& figures, bool all_counts, bool verbose) {
    const BatchCounts& counts = figures.counts;
    std::vector<Field> shown;
    shown.push_back(
        {"done " + std::to_string(counts.done) + " of " + std::to_string(figures.total), 0});
    shown.push_back({count_field("solved", counts.solved), 2});
    if (verbose) {
        shown.push_back({count_field("not solved", counts.not_solved()), 7});
    }
    const std::array<std::pair<std::string_view, std::uint64_t>, 3> limits = {
        {{"out of fuel", counts.out_of_fuel},
         {"out of memory", counts.out_of_memory},
         {"timed out", counts.timed_out}}};
    int rank = 4;
    for (const auto& [name, count] : limits) {
        if (all_counts || verbose || count != 0) {
            shown.push_back({count_field(name, count), rank});
        }
        // The rank advances for a hidden count too, so out of fuel is always 4, out of memory 5
        // and timed out 6, whichever of them are shown.
        ++rank;
    }
    shown.push_back({count_field("errors", counts.errors), 3});
    shown.push_back({"elapsed " + clock_text(figures.elapsed_seconds), 8});
    if (verbose && figures.elapsed_seconds > 0) {
        std::array<char, 32> rate{};
        std::snprintf(rate.data(), rate.size(), "%.1f calls/s",
                      static_cast<double>(counts.done) / figures.elapsed_seconds);
        shown.push_back({rate.data(), 9});
    }
    // The time left is the mean time per finished call times the calls remaining: 20 of 100 done
    // in 30 s gives 30 / 20 * 80 = 120 s, shown as "2m00s". The condition prevents a division by
    // zero and a wrapped unsigned subtraction.
    if (counts.done > 0 && counts.done < figures.total) {
        double left = figures.elapsed_seconds / static_cast<double>(counts.done) *
                      static_cast<double>(figures.total - counts.done);
        shown.push_back({"ETA " + clock_text(left), 1});
    }
    return shown;
}

std::string joined(const std::vector<Field>& shown) {
    std::string text;
    for (const Field& field : shown) {
        text += (text.empty() ? "" : ", ") + field.text;
    }
    return text;
}

std::string bar(const ProgressFigures& figures, std::size_t width) {
    // Capping at the total keeps `filled` within `width`, as `width - filled` would otherwise
    // wrap. The division rounds down, so 5 of 20 fills 7 of 30 places and the bar is full only at
    // the end; a total of 0 shows it full.
    std::uint64_t done = std::min(figures.counts.done, figures.total);
    std::size_t filled =
        figures.total == 0 ? width : static_cast<std::size_t>(done * width / figures.total);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
}

// At most `width` bytes, cut where no character of several bytes is split.
std::string cut(std::string line, std::size_t width) {
    if (line.size() <= width) {
        return line;
    }
    std::size_t end = width;
    // line[end] is the first byte to go. If it continues a UTF-8 character, the cut moves back to
    // that character's lead byte and drops it whole: a character at bytes 3 to 5 with width 4 is
    // cut at 3.
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xc0) == 0x80) {
        --end;
    }
    line.resize(end);
    return line;
}

} // namespace

std::string clock_text(double seconds) {
    std::array<char, 32> text{};
    // The negated comparison catches NaN as well as negative values; these and infinity are shown
    // as "0.0s".
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        seconds = 0;
    }
    // Rounding before the unit is chosen turns 59.6 s into "1m00s" rather than "60s".
    auto whole = static_cast<std::uint64_t>(std::llround(seconds));
    // From 9.95 on, one decimal could round up to "10.0s", so whole seconds take over there.
    if (seconds < 9.95) {
        std::snprintf(text.data(), text.size(), "%.1fs", seconds);
    } else if (whole < 60) {
        std::snprintf(text.data(), text.size(), "%llus", static_cast<unsigned long long>(whole));
    } else if (whole < 3600) {
        std::snprintf(text.data(), text.size(), "%llum%02llus",
                      static_cast<unsigned long long>(whole / 60),
                      static_cast<unsigned long long>(whole % 60));
    } else if (whole < 86400) {
        // Smaller units are cut off, not rounded: 7379 s, or 2 h 2 min 59 s, shows as "2h02m".
        std::snprintf(text.data(), text.size(), "%lluh%02llum",
                      static_cast<unsigned long long>(whole / 3600),
                      static_cast<unsigned long long>(whole / 60 % 60));
    } else {
        std::snprintf(text.data(), text.size(), "%llud%02lluh",
                      static_cast<unsigned long long>(whole / 86400),
                      static_cast<unsigned long long>(whole / 3600 % 24));
    }
    return text.data();
}

std::string progress_bar_line(const ProgressFigures& figures, std::string_view prefix, bool verbose,
                              std::size_t width) {
    std::string head = prefix.empty() ? "" : std::string(prefix) + " ";
    std::vector<Field> shown = fields(figures, false, verbose);
    // A quarter of the room, so that the bar keeps its width from one redraw to the next while
    // the figures change their lengths. Its brackets and the space after it come with it.
    std::size_t room = width > head.size() ? width - head.size() : 0;
    // A room of 100 gives a bar of 25; below 40 it stays at 10, and from 120 on at 30.
    std::size_t bar_width = std::clamp(room / 4, kNarrowestBar, kWidestBar);
    constexpr std::size_t kBarFrame = 3;
    // Each pass returns or removes one figure, so the loop ends.
    for (;;) {
        std::string figures_text = joined(shown);
        if (head.size() + kBarFrame + bar_width + figures_text.size() <= width) {
            return head + bar(figures, bar_width) + figures_text;
        }
        // Only the "done" figure is left, as its rank 0 is the lowest. The bar is now given up as
        // well, and the text is cut if it is still too long.
        if (shown.size() == 1) {
            return cut(head + figures_text, width);
        }
        // The ranks are all different, so the choice is clear: the rate goes first when verbose,
        // then the elapsed time, and the ETA is the last to go before "done".
        shown.erase(
            std::max_element(shown.begin(), shown.end(),
                             [](const Field& a, const Field& b) { return a.rank < b.rank; }));
    }
}

// Nothing is dropped for width here, and the limit counts appear even at zero, so successive log
// lines can be compared figure by figure.
std::string progress_log_line(const ProgressFigures& figures, std::string_view prefix,
                              std::string_view label, bool verbose) {
    return (prefix.empty() ? "" : std::string(prefix) + " ") + std::string(label) + ": " +
           joined(fields(figures, true, verbose));
}

} // namespace vek::host
