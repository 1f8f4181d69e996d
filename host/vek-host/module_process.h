// Runs one call of the module in a child process, as a production host does: fuel exhaustion
// ends the process that runs the module, so the tool never calls it itself. The child is forked
// from the process that holds the module loaded (a ResidentModule), so it starts with the module
// ready and its globals at their load values; it stores the fuel, calls entry_point and sends
// everything back through a pipe; its standard output and standard error are captured, since the
// module reports there. The parent polls the three pipes until all of them are closed, then
// reaps the child. An interruption (see interruption.h) ends the child at once, and the call ends
// as crashed, saying so.
#pragma once

#include "host/vek-host/call_outcome.h"
#include "host/vek-host/flat_challenge.h"
#include "host/vek-host/resident_module.h"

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
    void read_from(std::size_t pipe);
    bool all_pipes_closed() const noexcept;
    // How long poll may wait: until the deadline, or without end when there is none.
    int poll_timeout_ms() const noexcept;
    void end_at_deadline();
    void end_on_interruption();

    pid_t pid_ = -1;
    std::array<int, 3> pipes_{-1, -1, -1}; // report, standard output, standard error
    std::array<std::string, 3> received_;
    std::uint64_t closed_ns_ = 0;
    std::optional<std::uint64_t> deadline_ns_;
    bool timed_out_ = false;
    bool interrupted_ = false;
};

// The monotonic clock in nanoseconds; it is one clock for every process of the machine.
std::uint64_t monotonic_ns() noexcept;

} // namespace vek::host
