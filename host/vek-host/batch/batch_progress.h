// The progress of a batch on standard error: a bar redrawn in place on a terminal, as wide as the
// terminal lets it be, and otherwise a plain line at every tenth of the batch, so that logs stay
// short (at every call when more detail is asked for).
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vek::host {

struct BatchCounts {
    std::uint64_t done = 0;
    std::uint64_t solved = 0;
    std::uint64_t out_of_fuel = 0;
    std::uint64_t out_of_memory = 0;
    std::uint64_t timed_out = 0;
    std::uint64_t errors = 0;

    // The calls that ended within every limit without a solution.
    std::uint64_t not_solved() const noexcept {
        return done - solved - out_of_fuel - out_of_memory - timed_out - errors;
    }
};

// What the command line asks of the progress.
struct ProgressOptions {
    bool quiet = false;
    // Every count and the pace on the bar, and a log line at every call.
    bool verbose = false;
    // Begins every line, so that the lines of several batches (shards, say) written to one
    // terminal or log are told apart; none when not given.
    std::optional<std::string> prefix;
};

class BatchProgress {
public:
    // On standard error, a bar when that is a terminal; none when `options` ask for quiet.
    // `label` names the command in the log lines ("batch: done 3 of 10, solved 2, ...").
    static std::optional<BatchProgress>
    on_standard_error(std::uint64_t total, const ProgressOptions& options, std::string_view label);

    // `terminal_fd`: the terminal `out` writes to, whose width bounds the bar, or -1 for a log.
    BatchProgress(std::ostream& out, std::uint64_t total, const ProgressOptions& options,
                  std::string_view label, int terminal_fd);

    void update(const BatchCounts& counts, double elapsed_seconds);
    // Ends the bar's line on a terminal, leaving its last state in view.
    void finish();

private:
    // A pointer, so that a command may assign its progress once it knows whether to show one.
    std::ostream* out_;
    std::uint64_t total_;
    bool verbose_;
    // The prefix as it is printed, its control bytes shown as text.
    std::string prefix_;
    std::string_view label_;
    int terminal_fd_;
    std::uint64_t tenths_shown_ = 0;
};

} // namespace vek::host
