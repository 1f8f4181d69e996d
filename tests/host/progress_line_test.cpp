// The progress line at several terminal widths: the bar narrows with the line, figures give way
// in order, and the line never runs past the width; the log's line and the clock's forms.
#include "host/vek-host/batch/progress_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace {

using vek::host::ProgressFigures;

// Four calls in 8 seconds make 0.5 calls/s, or 2 seconds a call, so the six left give the ETA of
// 12s that the tests expect. The counts add up to the four done, which is why the verbose line has
// 0 not solved.
ProgressFigures four_of_ten() {
    ProgressFigures figures;
    figures.counts.done = 4;
    figures.counts.solved = 2;
    figures.counts.timed_out = 1;
    figures.counts.errors = 1;
    figures.total = 10;
    figures.elapsed_seconds = 8;
    return figures;
}

// The trailing space belongs to the bar, so a line without a bar has no gap. Keep filled at or
// below width: the subtraction is unsigned and would wrap.
std::string bar(std::size_t filled, std::size_t width) {
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
}

TEST(ProgressLineTest, TheBarNarrowsAndFiguresGiveWayWithinTheWidth) {
    const std::string all = "done 4 of 10, solved 2, timed out 1, errors 1, elapsed 8.0s, ETA 12s";
    // The filled part is four tenths of the bar, rounded down: 21 cells give 8 and 19 give 7. As
    // the width shrinks, elapsed goes first, then timed out and errors, then solved, then the bar
    // with the ETA, and last the total. Widths 80 and 10 are filled to the last column, so one
    // more character in either line would break the bound.
    const std::pair<std::size_t, std::string> cases[] = {
        {200, "2/4 " + bar(12, 30) + all},
        {105, "2/4 " + bar(10, 25) + all},
        {90, "2/4 " + bar(8, 21) + "done 4 of 10, solved 2, timed out 1, errors 1, ETA 12s"},
        {80, "2/4 " + bar(7, 19) + "done 4 of 10, solved 2, timed out 1, errors 1, ETA 12s"},
        {60, "2/4 " + bar(5, 14) + "done 4 of 10, solved 2, ETA 12s"},
        {40, "2/4 " + bar(4, 10) + "done 4 of 10, ETA 12s"},
        {20, "2/4 done 4 of 10"},
        {10, "2/4 done 4"},
    };
    for (const auto& [width, line] : cases) {
        std::string drawn = vek::host::progress_bar_line(four_of_ten(), "2/4", false, width);
        EXPECT_EQ(drawn, line) << width;
        EXPECT_LE(drawn.size(), width);
    }
}

TEST(ProgressLineTest, VerboseShowsEveryCountAndThePace) {
    // An empty label leaves no space in front of the bar.
    std::string drawn = vek::host::progress_bar_line(four_of_ten(), "", true, 200);
    EXPECT_EQ(drawn, bar(12, 30) +
                         "done 4 of 10, solved 2, not solved 0, out of fuel 0, out of memory 0, "
                         "timed out 1, errors 1, elapsed 8.0s, 0.5 calls/s, ETA 12s");
}

// Unlike the bar line, this one takes no width, and it names out of fuel and out of memory without
// being verbose, even at zero.
TEST(ProgressLineTest, TheLogLineNamesEveryCountWhateverItsLength) {
    EXPECT_EQ(vek::host::progress_log_line(four_of_ten(), "2/4", "batch", false),
              "2/4 batch: done 4 of 10, solved 2, out of fuel 0, out of memory 0, timed out 1, "
              "errors 1, elapsed 8.0s, ETA 12s");
    ProgressFigures finished = four_of_ten();
    finished.counts.done = 10;
    finished.counts.solved = 8;
    // No time is left to estimate once every call is done, nor before the first.
    EXPECT_EQ(vek::host::progress_log_line(finished, "", "sweep", false),
              "sweep: done 10 of 10, solved 8, out of fuel 0, out of memory 0, timed out 1, "
              "errors 1, elapsed 8.0s");
    EXPECT_EQ(vek::host::progress_log_line(ProgressFigures{{}, 5, 1.0}, "", "batch", false),
              "batch: done 0 of 5, solved 0, out of fuel 0, out of memory 0, timed out 0, "
              "errors 0, elapsed 1.0s");
}

TEST(ProgressLineTest, TheClockIsShortAtEveryScale) {
    // The form is chosen after rounding: 9.96 would round to 10.0, so it loses its tenths, and
    // 59.6 rounds to 60 and carries into 1m00s. Larger forms keep two units, so 7620 seconds, 2 *
    // 3600 + 7 * 60, is 2h07m. NaN reads as zero.
    const std::pair<double, std::string> cases[] = {
        {0, "0.0s"},
        {4.24, "4.2s"},
        {9.96, "10s"},
        {59.4, "59s"},
        {59.6, "1m00s"},
        {185, "3m05s"},
        {7620, "2h07m"},
        {3 * 86400 + 4 * 3600, "3d04h"},
        {std::nan(""), "0.0s"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(vek::host::clock_text(seconds), text) << seconds;
    }
}

} // namespace
