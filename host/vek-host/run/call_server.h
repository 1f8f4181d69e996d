// Calls served by one process after another rather than each in a process of its own: the
// process that starts calls (a batch worker) forks a serving process (see serving_process.h)
// and hands it call after call through a socket, each challenge's arrays laid out in a memory
// file both map (see call_frame.h); the process's standard output and error and its report go
// to three memory files that the starter reads and empties after each call. Whatever ends the
// process (fuel exhaustion, a crash, a refused request, the deadline, an interruption, or the
// process itself after a call that left state behind) ends only the call running in it; the next
// call starts a new one. A call's outcome is read as a call's own process's is (call_ending.h), so
// that both give the same figures.
#pragma once

#include "host/vek-host/run/call_outcome.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/sys/shared_memory_file.h"

#include <sys/types.h>

#include <array>
#include <string>

namespace vek::host {

class CallServer {
public:
    CallServer() = default;
    CallServer(const CallServer&) = delete;
    CallServer& operator=(const CallServer&) = delete;
    ~CallServer() { end(); }

    // Runs the call in the serving process, starting one when there is none. Throws
    // std::system_error when no process, socket or file can be had, std::logic_error as
    // ModuleProcess does.
    RunOutcome call(const CallRequest& request);
    // Ends the serving process, if there is one, and waits for it.
    void end() noexcept;
    // Lets go of what a process forked from the owner inherited, without touching the process.
    void forget() noexcept;

private:
    struct Wait {
        bool answered = false;
        bool timed_out = false;
        bool interrupted = false;
    };

    void start(const ResidentModule& module);
    // Lays the challenge's arrays in the file the serving process reads them from.
    void lay_out_arrays(const FlatChallenge& challenge);
    // Hands the frame over; false when the serving process has gone.
    bool hand_over(const std::string& frame);
    Wait wait_for_answer(const CallRequest& request);
    // Reaps the serving process once it has ended or been killed; returns its wait status.
    int reap();
    // Closes the capture files and the arrays' file, and unmaps the arrays.
    void close_files() noexcept;

    pid_t pid_ = -1;
    int calls_ = -1;
    std::array<int, 3> captures_{-1, -1, -1}; // report, standard output, standard error
    // The challenge's arrays of the call being handed over, in a file the process maps too.
    int arrays_file_ = -1;
    SharedMemoryMapping arrays_;
    // The head of the call being handed over; its storage is kept for the next.
    std::string frame_;
};

// Whether the calls of this process, and of the processes it starts from here on, may be served
// by a serving process; until allowed, each call runs in a process of its own.
void allow_served_calls(bool allowed) noexcept;

// A call: in this process's serving process when allowed, otherwise in a process of its own.
RunOutcome run_module_call(const CallRequest& request);

// Ends this process's serving process, if it has one: a process that started calls does so
// before it ends, so that none outlives it.
void end_call_server() noexcept;

} // namespace vek::host
