// Temporary files that must not outlive the process, even when SIGTERM, SIGINT or SIGHUP ends
// it: the handler removes the files registered in this process, then lets the signal end the
// process as it would have (the status still tells that a signal ended it). Children that
// inherit the handler leave the parent's files alone.
#pragma once

#include <signal.h>

#include <string>

namespace vek::host {

// Holds SIGTERM, SIGINT and SIGHUP back while it lives, with the handler installed: a file
// created in its lifetime and registered before it ends cannot be left behind by a signal that
// comes in between (the signal is delivered once it ends).
class SignalsHeld {
public:
    SignalsHeld() noexcept;
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

private:
    sigset_t previous_{};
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

} // namespace vek::host
