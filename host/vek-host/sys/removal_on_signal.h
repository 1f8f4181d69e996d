// What a signal must not leave behind: temporary files, and processes the tool started. A signal
// whose default action ends the process (TERM, INT, HUP, QUIT, USR1, ALRM, XCPU, PIPE and the
// rest of them; not the faults, which the sanitizers report) runs the handler instead: it kills
// the children registered in this process, removes the files registered in it, waits until
// every child has ended (the children's own children included: the process is their subreaper,
// and they end with their parent), then lets the signal end the process as it would have (the
// status still tells that a signal ended it). Children inherit the handler but act only on what
// they registered themselves.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace vek::host {

// Holds those signals back while it lives, with the handler installed: a file created or a
// process forked in its lifetime and registered before it ends cannot be left behind by a signal
// that comes in between (the signal is delivered once it ends).
class SignalsHeld {
public:
    SignalsHeld() noexcept;
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

    // Lets the signals through again before the end of the scope: in a child forked under the
    // hold, which never leaves the scope.
    void release() noexcept;

private:
    sigset_t previous_{};
    bool held_ = true;
};

class RemovalOnSignal {
public:
    // Registers the path; without a free slot (several temporaries at once), the file is only
    // removed the ordinary way.
    explicit RemovalOnSignal(const std::string& path) noexcept;
    RemovalOnSignal(const RemovalOnSignal&) = delete;
    RemovalOnSignal& operator=(const RemovalOnSignal&) = delete;
    // Unregisters the path: the file has been removed or has become the finished output.
    ~RemovalOnSignal();

private:
    int slot_ = -1;
};

// Registers a child this process forked, to be killed and waited for when a signal ends the
// process; forget_child unregisters it once it has been reaped.
void end_child_on_signal(pid_t child) noexcept;
void forget_child(pid_t child) noexcept;

} // namespace vek::host
