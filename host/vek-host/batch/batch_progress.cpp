#include "host/vek-host/batch/batch_progress.h"

#include "host/vek-host/io/report_text.h"

#include <string>

namespace vek::host {
namespace {

constexpr std::uint64_t kBarWidth = 30;

// Every figure after its name, so that a line read alone in a log tells what each number is.
std::string counts_text(const BatchCounts& counts, std::uint64_t total, double elapsed_seconds) {
    return "done " + std::to_string(counts.done) + " of " + std::to_string(total) + ", solved " +
           std::to_string(counts.solved) + ", out of fuel " + std::to_string(counts.out_of_fuel) +
           ", out of memory " + std::to_string(counts.out_of_memory) + ", errors " +
           std::to_string(counts.errors) + ", elapsed " + format_duration(elapsed_seconds);
}

} // namespace

void BatchProgress::update(const BatchCounts& counts, double elapsed_seconds) {
    if (terminal_) {
        std::uint64_t filled = total_ == 0 ? kBarWidth : counts.done * kBarWidth / total_;
        out_ << "\r\x1b[2K[" << std::string(filled, '#') << std::string(kBarWidth - filled, '.')
             << "] " << counts_text(counts, total_, elapsed_seconds) << std::flush;
        return;
    }
    std::uint64_t tenths = total_ == 0 ? 10 : counts.done * 10 / total_;
    if (tenths > tenths_shown_) {
        tenths_shown_ = tenths;
        out_ << label_ << ": " << counts_text(counts, total_, elapsed_seconds) << '\n'
             << std::flush;
    }
}

void BatchProgress::finish() {
    if (terminal_) {
        out_ << '\n' << std::flush;
    }
}

} // namespace vek::host
