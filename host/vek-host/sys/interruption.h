// An interruption (SIGINT from the terminal, SIGTERM from a scheduler or kill) that a command
// answers before it ends, as the SAT tools do: solve --competition prints its report and
// "s UNKNOWN", batch and sweep the summary of the calls completed so far. While a watch lives,
// either signal is only recorded and makes a descriptor readable; the loops that wait for the
// module's processes and the workers watch that descriptor, stop, end what they started, and
// return; the command prints what it has and then ends by the same signal, through the handler
// that was in place before (which removes temporary files and ends child processes), so that the
// exit status still tells which signal ended it (130, 143). Processes forked under the watch
// react to the signals as before it.
#pragma once

#include <signal.h>

#include <string>

namespace vek::host {

class InterruptionWatch {
public:
    InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;
    // Puts the earlier handlers back; a signal recorded and not yet acted on stays recorded.
    ~InterruptionWatch();

private:
    struct sigaction previous_interrupt_{};
    struct sigaction previous_terminate_{};
};

// The signal recorded by the watch of this process, 0 when none came or there is no watch in
// this process.
int interruption_signal() noexcept;

// Readable once a signal has been recorded, for poll; -1 without a watch in this process.
int interruption_descriptor() noexcept;

// "SIGINT", "SIGTERM".
std::string signal_name(int signal);

// Ends the process by `signal` as the handlers in place before any watch would have.
[[noreturn]] void end_by_signal(int signal);

// A command's ending once it has printed what it has: when the watch recorded a signal, standard
// output is flushed and checked and the process ends by that signal; otherwise it returns. Called
// while the watch lives, since without one no signal is recorded. An output that cannot be
// written throws OutputError, and the tool then ends as on any lost output, not by the signal.
void end_if_interrupted();

} // namespace vek::host
