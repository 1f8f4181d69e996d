// The progress of a batch on standard error: a bar redrawn in place on a terminal, and
// otherwise a plain line at every tenth of the batch, so that logs stay short.
#pragma once

#include <cstdint>
#include <ostream>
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

class BatchProgress {
public:
    // `label` begins the plain lines ("batch: done 3 of 10, solved 2, ...").
    BatchProgress(std::ostream& out, std::uint64_t total, bool terminal,
                  std::string_view label = "batch") noexcept
        : out_(out), total_(total), terminal_(terminal), label_(label) {}

    void update(const BatchCounts& counts, double elapsed_seconds);
    // Ends the bar's line on a terminal, leaving its last state in view.
    void finish();

private:
    std::ostream& out_;
    std::uint64_t total_;
    bool terminal_;
    std::string_view label_;
    std::uint64_t tenths_shown_ = 0;
};

} // namespace vek::host
