/*
 * Shows a batch's progress in one of two ways, settled at construction by the terminal descriptor.
 * With a terminal, each update erases the line and draws the bar again, and finishing moves on to
 * a new line. Without one, updates append log lines, and the last tenth shown is remembered to
 * hold back the rest.
 */
#include "host/vek-host/batch/batch_progress.h"

#include "host/vek-host/batch/progress_line.h"
#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/sys/terminal_width.h"

#include <unistd.h>

#include <iostream>

namespace vek::host {

std::optional<BatchProgress> BatchProgress::on_standard_error(std::uint64_t total,
                                                              const ProgressOptions& options,
                                                              std::string_view label) {
    if (options.quiet) {
        return std::nullopt;
    }
    int terminal = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
    return std::optional<BatchProgress>(std::in_place, std::cerr, total, options, label, terminal);
}

BatchProgress::BatchProgress(std::ostream& out, std::uint64_t total, const ProgressOptions& options,
                             std::string_view label, int terminal_fd)
    : out_(&out), total_(total), verbose_(options.verbose),
      prefix_(shown_message(options.prefix.value_or(""))), label_(label),
      terminal_fd_(terminal_fd) {}

void BatchProgress::update(const BatchCounts& counts, double elapsed_seconds) {
    ProgressFigures figures{counts, total_, elapsed_seconds};
    if (terminal_fd_ >= 0) {
        // Read at every redraw, so that a resized window is followed. One column is left free:
        // a line that fills the last one wraps at once on some terminals.
        std::size_t width = terminal_width(terminal_fd_);
        *out_ << "\r\x1b[2K" << progress_bar_line(figures, prefix_, verbose_, width - 1)
              << std::flush;
        return;
    }
    // Whole tenths, rounded down: of 25 calls, 2 done give 0 and print nothing, 3 give 1 and print
    // a line. An empty batch counts as finished, which also avoids dividing by 0.
    std::uint64_t tenths = total_ == 0 ? 10 : counts.done * 10 / total_;
    if (verbose_ || tenths > tenths_shown_) {
        tenths_shown_ = tenths;
        *out_ << progress_log_line(figures, prefix_, label_, verbose_) << '\n' << std::flush;
    }
}

void BatchProgress::finish() {
    // Log lines already end with their own line break; only the bar leaves the cursor on its line.
    if (terminal_fd_ >= 0) {
        *out_ << '\n' << std::flush;
    }
}

} // namespace vek::host
