/*
 * Runs module calls one after another in a forked child that is kept between calls. A call lays
 * its challenge into a shared memory file, sends a length-prefixed frame over a socket, waits for
 * one byte back, then empties the capture files and turns their bytes into an outcome. The value
 * of pid_ picks the path: positive means a child is held, -1 means that the next call forks one.
 * The memory files outlive a child and pass to its successor, until end or forget closes them.
 */
#include "host/vek-host/run/call_server.h"

#include "host/vek-host/run/call_ending.h"
#include "host/vek-host/run/call_frame.h"
#include "host/vek-host/run/serving_process.h"
#include "host/vek-host/sys/byte_frame.h"
#include "host/vek-host/sys/descriptor_io.h"
#include "host/vek-host/sys/end_with_parent.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/memory_file.h"
#include "host/vek-host/sys/process_id.h"
#include "host/vek-host/sys/removal_on_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace vek::host {
namespace {

// Positions in captures_ and in the emptied array of CallServer::call, which have to agree.
constexpr int kReport = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

bool served_calls_allowed = false;

// Reads errno on entry, so nothing that may change errno can stand between the failed call and
// this one.
[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The descriptor becomes -1 before it is closed, so a second call on the same variable does
// nothing.
void close_fd(int& fd) noexcept {
    if (fd >= 0) {
        ::close(std::exchange(fd, -1));
    }
}

// For the forked child only: _exit skips the exit handlers and stdio flushes that belong to the
// parent.
void redirect(int from, int to) noexcept {
    if (::dup2(from, to) < 0) {
        _exit(1);
    }
}

// The serving process's standard input, opened once.
int null_input() noexcept {
    // A failed open leaves -1 and is tried again at the next start; the child given -1 fails in
    // redirect and exits with 1.
    static int fd = -1;
    if (fd < 0) {
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    return fd;
}

// This process's server; one inherited from the process it was forked from is let go.
CallServer& this_process_server() {
    // A fork copies both statics, so a differing owner shows that the server's child belongs to
    // another process. It has to be forgotten before use, because waitpid works only on a
    // process's own children.
    static pid_t owner = -1;
    static CallServer server;
    if (owner != this_process_id()) {
        server.forget();
        owner = this_process_id();
    }
    return server;
}

} // namespace

void CallServer::start(const ResidentModule& module) {
    if (module.untouched() == nullptr) {
        throw std::logic_error("a call of a module that could not be loaded");
    }
    // Only missing files are made: those left by an earlier child are used again.
    for (int& capture : captures_) {
        if (capture < 0 && (capture = new_memory_file()) < 0) {
            throw_errno("cannot create a memory file");
        }
    }
    int calls[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls) < 0) {
        throw_errno("cannot create a socket");
    }
    int null_fd = null_input();
    // The serving process inherits the stdio buffers: whatever sits in them would be written
    // twice.
    std::cout.flush();
    std::fflush(nullptr);
    // Taken before the fork: if this process died first, getppid in the child would name some
    // other process.
    pid_t parent = ::getpid();
    SignalsHeld held; // until the process is registered to end with this one
    pid_t pid = ::fork();
    if (pid == 0) {
        held.release();
        end_with_parent(parent);
        redirect(null_fd, STDIN_FILENO);
        redirect(captures_[kStdout], STDOUT_FILENO);
        redirect(captures_[kStderr], STDERR_FILENO);
        ::close(calls[0]);
        arrays_.unmap(); // the process maps the file on its own, to read only
        // What follows this block is the parent's work, so the child must not come back from here.
        serve_calls(module, calls[1], captures_[kReport], arrays_file_);
    }
    // Saved because the close below may overwrite it. That close is needed too: with no copy of
    // the child's end left here, the child's death reads as end of file in wait_for_answer.
    int fork_errno = errno;
    ::close(calls[1]);
    if (pid < 0) {
        ::close(calls[0]);
        errno = fork_errno;
        throw_errno("cannot start a process for the module");
    }
    end_child_on_signal(pid);
    pid_ = pid;
    calls_ = calls[0];
}

// Has to finish before the frame is sent, since the frame is what sets the child to work on these
// arrays.
void CallServer::lay_out_arrays(const FlatChallenge& challenge) {
    if (arrays_file_ < 0 && (arrays_file_ = new_shared_memory_file()) < 0) {
        throw_errno("cannot create a memory file");
    }
    std::byte* arrays = arrays_.writable(arrays_file_, call_arrays_size(challenge));
    if (arrays == nullptr) {
        throw_errno("cannot map the memory file of a call's challenge");
    }
    write_call_arrays(arrays, challenge);
}

bool CallServer::hand_over(const std::string& frame) {
    return send_all(calls_, frame, "cannot hand a call to the module's process");
}

// Returns once the socket has something to read: the child's byte, or the end of file its death
// leaves. A deadline or an interruption kills the child but does not leave the loop; the flag it
// sets keeps that kill from being repeated, and the wait goes on until the socket shows the end.
CallServer::Wait CallServer::wait_for_answer(const CallRequest& request) {
    std::optional<std::uint64_t> deadline = call_deadline_ns(request.timeout_seconds);
    Wait wait;
    while (true) {
        if (!wait.timed_out && deadline && monotonic_ns() >= *deadline) {
            ::kill(pid_, SIGKILL);
            wait.timed_out = true;
        }
        if (!wait.interrupted && interruption_signal() != 0) {
            ::kill(pid_, SIGKILL);
            wait.interrupted = true;
        }
        std::array<pollfd, 2> watched{};
        watched[0] = {calls_, POLLIN, 0};
        // poll skips a negative descriptor.
        watched[1] = {wait.interrupted ? -1 : interruption_descriptor(), POLLIN, 0};
        // After the deadline's kill there is no time left to measure, and the closing socket ends
        // the wait.
        int timeout = wait.timed_out ? -1 : poll_timeout_ms(deadline);
        if (::poll(watched.data(), watched.size(), timeout) < 0) {
            if (errno == EINTR) {
                // The signal may be an interruption, which the top of the loop checks for.
                continue;
            }
            throw_errno("cannot wait for the module's process");
        }
        // A signal to the whole process group may end the process as it reaches this one: the
        // call is then interrupted, not crashed.
        if (!wait.interrupted && interruption_signal() != 0) {
            ::kill(pid_, SIGKILL);
            wait.interrupted = true;
        }
        // Only the time or the interruption descriptor woke the poll, and the top of the loop acts
        // on either.
        if (watched[0].revents == 0) {
            continue;
        }
        char byte = 0;
        ssize_t count = ::read(calls_, &byte, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // End of file gives a count of 0. A kServesAgain byte that arrives together with a kill
        // does not count either: the child is dying and has to be reaped, not given another call.
        wait.answered = count == 1 && byte == kServesAgain && !wait.timed_out && !wait.interrupted;
        return wait;
    }
}

// The socket is closed first, so a child still reading from it sees the end of its calls and the
// wait can finish. Setting pid_ to -1 makes the next call start a new process.
int CallServer::reap() {
    close_fd(calls_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            throw_errno("cannot wait for the module's process");
        }
    }
    forget_child(std::exchange(pid_, -1));
    return status;
}

RunOutcome CallServer::call(const CallRequest& request) {
    lay_out_arrays(*request.challenge);
    frame_.clear();
    append_u64(frame_, 0); // its length, once known
    append_call_head(frame_,
                     {request.fuel, request.hyperparameters, bytes_lent_with(*request.challenge)},
                     *request.challenge);
    std::array<std::uint8_t, 8> length;
    // The length leaves out its own eight bytes: a head of 100 bytes makes a frame of 108 that
    // begins with 100.
    store_u64(length, frame_.size() - length.size());
    std::memcpy(frame_.data(), length.data(), length.size());
    // The wait status is dropped, as no call was running in that process.
    if (pid_ > 0 && !hand_over(frame_)) {
        reap(); // it ended between calls: the call goes to a new one
    }
    if (pid_ < 0) {
        start(*request.module);
        // A new process that has already gone is not replaced a second time, so a child that dies
        // at once cannot keep this starting others.
        if (!hand_over(frame_)) {
            throw std::system_error(EPIPE, std::generic_category(),
                                    "the module's process ended before it took its call");
        }
    }
    Wait wait = wait_for_answer(request);
    // Status 0 stands for a child that answered and lives on. The time is taken before reap, so it
    // leaves out the wait for the process to exit.
    ProcessEnd ending{0, wait.interrupted, wait.timed_out, monotonic_ns()};
    if (!wait.answered) {
        ending.status = reap();
    }
    std::array<bool, 3> emptied{};
    // Read only now that the child has answered or been reaped, when this call's output is
    // complete.
    std::string report = take_memory_file(captures_[kReport], emptied[kReport]);
    std::string out = take_memory_file(captures_[kStdout], emptied[kStdout]);
    std::string err = take_memory_file(captures_[kStderr], emptied[kStderr]);
    // Files that cannot be emptied would show this call's bytes as the next call's: the process
    // and its files give way to new ones.
    if (!std::all_of(emptied.begin(), emptied.end(), std::identity())) {
        end();
    }
    return call_ending(report, std::move(out), std::move(err), ending);
}

void CallServer::end() noexcept {
    if (pid_ > 0) {
        // The process ends at the end of its calls; one that does not is ended.
        close_fd(calls_);
        int status = 0;
        // Only EINTR repeats the wait. Other errors are dropped, since this also runs from the
        // destructor and must not throw.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        forget_child(std::exchange(pid_, -1));
    }
    close_files();
}

void CallServer::forget() noexcept {
    pid_ = -1;
    close_fd(calls_);
    close_files();
}

// Leaves the descriptors at -1, which start and lay_out_arrays take as the sign to make new files.
void CallServer::close_files() noexcept {
    for (int& capture : captures_) {
        close_fd(capture);
    }
    arrays_.unmap();
    close_fd(arrays_file_);
}

void allow_served_calls(bool allowed) noexcept {
    served_calls_allowed = allowed;
}

RunOutcome run_module_call(const CallRequest& request) {
    if (!served_calls_allowed) {
        return ModuleProcess(request).wait();
    }
    return this_process_server().call(request);
}

// In a process that inherited a server, the lookup forgets it first, so end does not wait for a
// child of another process.
void end_call_server() noexcept {
    this_process_server().end();
}

} // namespace vek::host
