// Runs one call of the module in a child process, as a production host does: fuel exhaustion
// ends the process that runs the module, so the tool never calls it itself. The child is forked
// from the process that holds the module loaded (a ResidentModule), so it starts with the module
// ready and its globals at their load values; it stores the fuel, calls entry_point and sends
// everything back; its standard output and standard error are captured, since the module
// reports there. The three go into memory files, which never fill up and never wake the parent:
// the parent sleeps on one pipe that the child holds open, until the child ends (or the deadline
// or an interruption comes), then reaps it and reads the three files. An interruption (see
// interruption.h) ends the child at once, and the call ends as crashed, saying so.
#pragma once

#include "host/vek-host/io/flat_challenge.h"
#include "host/vek-host/run/call_outcome.h"
#include "host/vek-host/run/resident_module.h"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

struct CallRequest {
    // Loaded: whoever starts a call has handled a module that could not be loaded.
    const ResidentModule* module = nullptr;
    // Read only while the process starts: the child works on its own copy of the memory.
    const FlatChallenge* challenge = nullptr;
    std::int64_t fuel = 0;
    std::optional<std::string> hyperparameters;
    // Past this many seconds of wall clock from the start, the child is killed.
    std::optional<double> timeout_seconds;
};

class ModuleProcess {
public:
    // Starts the child. Throws std::system_error when no process or pipe can be had,
    // std::logic_error when the module is not loaded or its globals have moved.
    explicit ModuleProcess(const CallRequest& request);
    ModuleProcess(const ModuleProcess&) = delete;
    ModuleProcess& operator=(const ModuleProcess&) = delete;
    // A process still running when its owner goes away is killed and reaped.
    ~ModuleProcess();

    // Reads the pipes to their end, waits for the child and tells how the call ended.
    RunOutcome wait();

private:
    // Blocks until the child's end of the liveness pipe closes.
    void wait_for_the_end();
    // How long poll may wait: until the deadline, or without end when there is none.
    int poll_timeout_ms() const noexcept;
    void end_at_deadline();
    void end_on_interruption();
    // Everything the child wrote to one of the captures, once it has ended.
    std::string read_capture(int which);

    pid_t pid_ = -1;
    std::array<int, 3> captures_{-1, -1, -1}; // report, standard output, standard error
    // False for a capture read back empty: it needs no emptying for the next call.
    std::array<bool, 3> maybe_written_{true, true, true};
    int liveness_ = -1; // read end; the child holds the write end
    std::uint64_t closed_ns_ = 0;
    std::optional<std::uint64_t> deadline_ns_;
    bool timed_out_ = false;
    bool interrupted_ = false;
};

// The bytes of `challenge` and of its boundary record that the process running its call holds,
// which count against the call's memory limit: one figure whichever process runs the call.
std::uint64_t bytes_lent_with(const FlatChallenge& challenge);

// The monotonic clock in nanoseconds; it is one clock for every process of the machine.
std::uint64_t monotonic_ns() noexcept;

// When a call of this wall-clock limit, starting now, is due to end, in the monotonic clock; none
// without a limit.
std::optional<std::uint64_t> call_deadline_ns(const std::optional<double>& timeout_seconds);

// What poll waits for, in milliseconds, until `deadline_ns` (rounded up, so that the wake-up
// never comes before it): -1, forever, without a deadline; 0 once it has passed.
int poll_timeout_ms(const std::optional<std::uint64_t>& deadline_ns) noexcept;

} // namespace vek::host
