#include "host/vek-host/sys/interruption.h"

#include "host/vek-host/sys/process_id.h"
#include "host/vek-host/sys/removal_on_signal.h"
#include "host/vek-host/sys/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace vek::host {
namespace {

// What the handler reads: lock-free atomics only, as a handler may.
std::atomic<pid_t> watching_process{0};
std::atomic<int> recorded_signal{0};
std::atomic<int> wake_write_end{-1};
int wake_read_end = -1;
// The handlers the watch replaced, for the processes it does not watch and for the end.
struct sigaction earlier_interrupt{};
struct sigaction earlier_terminate{};

const struct sigaction& earlier_action(int signal) noexcept {
    return signal == SIGINT ? earlier_interrupt : earlier_terminate;
}

void run_earlier_action(int signal) noexcept {
    const struct sigaction& earlier = earlier_action(signal);
    ::sigaction(signal, &earlier, nullptr);
    if (earlier.sa_handler != SIG_IGN) {
        ::raise(signal);
    }
}

void record(int signal) {
    if (::getpid() != watching_process.load()) {
        run_earlier_action(signal); // a child forked under the watch
        return;
    }
    int expected = 0;
    recorded_signal.compare_exchange_strong(expected, signal);
    int saved_errno = errno;
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_write_end.load(), &byte, 1);
    errno = saved_errno;
}

} // namespace

InterruptionWatch::InterruptionWatch() {
    // The temporaries' handler is installed once per process, on first use: installed now, it
    // cannot later take the place of this one, and it is what the end runs.
    {
        SignalsHeld installed;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
    }
    wake_read_end = ends[0];
    wake_write_end.store(ends[1]);
    recorded_signal.store(0);
    watching_process.store(::getpid());
    struct sigaction handler{};
    handler.sa_handler = record;
    // Writes and waits under way go on; poll returns early, and the descriptor tells why.
    handler.sa_flags = SA_RESTART;
    ::sigemptyset(&handler.sa_mask);
    ::sigaction(SIGINT, &handler, &previous_interrupt_);
    ::sigaction(SIGTERM, &handler, &previous_terminate_);
    earlier_interrupt = previous_interrupt_;
    earlier_terminate = previous_terminate_;
    // A signal its starter set to be ignored stays ignored.
    for (auto [signal, earlier] :
         {std::pair{SIGINT, &previous_interrupt_}, std::pair{SIGTERM, &previous_terminate_}}) {
        if (earlier->sa_handler == SIG_IGN) {
            ::sigaction(signal, earlier, nullptr);
        }
    }
}

InterruptionWatch::~InterruptionWatch() {
    ::sigaction(SIGINT, &previous_interrupt_, nullptr);
    ::sigaction(SIGTERM, &previous_terminate_, nullptr);
    watching_process.store(0);
    ::close(wake_write_end.exchange(-1));
    ::close(wake_read_end);
    wake_read_end = -1;
}

int interruption_signal() noexcept {
    return this_process_id() == watching_process.load() ? recorded_signal.load() : 0;
}

int interruption_descriptor() noexcept {
    return this_process_id() == watching_process.load() ? wake_read_end : -1;
}

std::string signal_name(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal);
}

void end_by_signal(int signal) {
    run_earlier_action(signal);
    sigset_t wanted;
    ::sigemptyset(&wanted);
    ::sigaddset(&wanted, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &wanted, nullptr);
    // The earlier action ends the process; should it have been to ignore the signal, the
    // default action does.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    _exit(128 + signal);
}

void end_if_interrupted() {
    if (int signal = interruption_signal(); signal != 0) {
        finish_standard_output();
        end_by_signal(signal);
    }
}

} // namespace vek::host
