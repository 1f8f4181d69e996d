// The text of a batch's progress: the bar redrawn on a terminal, fitted to its width, and the
// line written to a log at every tenth. Each figure follows its name, so that a line read alone
// tells what each number is; the time left is estimated from the pace of the calls done so far.
#pragma once

#include "host/vek-host/batch/batch_progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

struct ProgressFigures {
    BatchCounts counts;
    std::uint64_t total = 0;
    double elapsed_seconds = 0;
};

// A short duration for a progress line: "4.2s", "42s", "3m05s", "2h07m", "3d04h".
std::string clock_text(double seconds);

// The bar's line, at most `width` bytes: `prefix` (when not empty), the bar, and as many figures
// as fit, the least telling left out first: done, the time left, solved and errors stay longest;
// out of fuel, out of memory and timed out appear when they are not zero, and `verbose` adds
// every count and the calls per second. The bar's width follows the line's alone, within
// bounds; on a terminal too narrow for it and the count of calls done, the bar is left out, and
// what does not fit even then is cut.
std::string progress_bar_line(const ProgressFigures& figures, std::string_view prefix, bool verbose,
                              std::size_t width);

// The log's line, whole: "[prefix ]label: done 3 of 10, solved 2, ...", every count but the
// calls without a solution, which `verbose` adds with the calls per second.
std::string progress_log_line(const ProgressFigures& figures, std::string_view prefix,
                              std::string_view label, bool verbose);

} // namespace vek::host
