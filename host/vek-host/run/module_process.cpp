#include "host/vek-host/run/module_process.h"

#include "host/heap/host_heap.h"
#include "host/vek-host/run/call_body.h"
#include "host/vek-host/run/call_ending.h"
#include "host/vek-host/sys/end_with_parent.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/memory_file.h"
#include "host/vek-host/sys/removal_on_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

constexpr int kReport = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

// The boundary record of the challenge of the call being started, built here before the fork
// and read by the child in its copy of this memory. It is kept from call to call, so that the
// pages the record fills are written once rather than anew in every call's process: see
// FlatChallengeRecord::describe. Its storage, sized by every call whichever process runs it,
// is part of the bytes a call is lent.
FlatChallengeRecord& record_of_next_call() {
    static FlatChallengeRecord record;
    return record;
}

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void close_all(const std::array<int, 3>& files) noexcept {
    for (int fd : files) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// The child's whole life: the call, then its end. It never returns; the module may end it
// earlier with status 87. It ends with _exit: the module stays loaded, and nothing of the
// parent's is torn down in a copy that is about to vanish.
[[noreturn]] void run_child(const LoadedModule& module, const CallRequest& request,
                            const TalvexChallenge& challenge, std::uint64_t lent_bytes,
                            int report_fd) noexcept {
    run_call_body({&module, &challenge, request.fuel, &request.hyperparameters, lent_bytes,
                   heap_limit(), report_fd});
    std::fflush(nullptr);
    _exit(0);
}

// Memory files of earlier calls, emptied once read, for the next calls of this process: creating
// three files costs more than the rest of what starting a call asks of the system. A process
// forked from one that kept some (a batch worker) shares those files with it, so it closes its
// copies rather than use them.
struct SpareCaptures {
    pid_t owner = -1;
    std::vector<std::array<int, 3>> sets;
};

SpareCaptures& spare_captures() {
    static SpareCaptures spare;
    if (spare.owner != ::getpid()) {
        for (const std::array<int, 3>& set : spare.sets) {
            close_all(set);
        }
        spare.sets.clear();
        spare.owner = ::getpid();
    }
    return spare;
}

// Three empty memory files, each at offset 0; -1 in each when the system gives no file.
std::array<int, 3> empty_captures() {
    SpareCaptures& spare = spare_captures();
    if (!spare.sets.empty()) {
        std::array<int, 3> set = spare.sets.back();
        spare.sets.pop_back();
        return set;
    }
    std::array<int, 3> set{-1, -1, -1};
    for (int& capture : set) {
        capture = new_memory_file();
        if (capture < 0) {
            int error = errno;
            close_all(set);
            errno = error;
            return {-1, -1, -1};
        }
    }
    return set;
}

// Keeps the files for a later call once emptied, or closes them; nothing writes to them any more.
// A file known to have stayed empty is still empty at offset 0, and is left as it is.
void give_back(const std::array<int, 3>& set, const std::array<bool, 3>& maybe_written) {
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (!maybe_written[i]) {
            continue;
        }
        if (!empty_memory_file(set[i])) {
            close_all(set);
            return;
        }
    }
    spare_captures().sets.push_back(set);
}

// The child's standard input, opened once in the process that starts calls: each child takes a
// copy rather than look the path up again. -1 (the child then fails) when it cannot be opened.
int null_input() noexcept {
    static int fd = -1;
    if (fd < 0) {
        fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    return fd;
}

void redirect(int from, int to) noexcept {
    if (::dup2(from, to) < 0) {
        _exit(1);
    }
}

} // namespace

std::uint64_t monotonic_ns() noexcept {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

std::optional<std::uint64_t> call_deadline_ns(const std::optional<double>& timeout_seconds) {
    if (!timeout_seconds || *timeout_seconds < 0) {
        return std::nullopt;
    }
    // Clamped to a century: a larger limit is no limit, and the sum must not overflow.
    double limit_ns = std::min(*timeout_seconds, 3.2e9) * 1e9;
    return monotonic_ns() + static_cast<std::uint64_t>(limit_ns);
}

int poll_timeout_ms(const std::optional<std::uint64_t>& deadline_ns) noexcept {
    if (!deadline_ns) {
        return -1;
    }
    std::uint64_t now = monotonic_ns();
    if (now >= *deadline_ns) {
        return 0;
    }
    std::uint64_t ms = (*deadline_ns - now + 999'999) / 1'000'000;
    return static_cast<int>(std::min<std::uint64_t>(ms, 1'000'000));
}

std::uint64_t bytes_lent_with(const FlatChallenge& challenge) {
    FlatChallengeRecord& record = record_of_next_call();
    record.size_for(challenge);
    return challenge.held_bytes() + record.held_bytes();
}

ModuleProcess::ModuleProcess(const CallRequest& request) {
    const LoadedModule* module = request.module->untouched();
    if (module == nullptr) {
        throw std::logic_error("a call of a module that could not be loaded");
    }
    // Owned by this object from here on, so that the destructor gives back what a throw leaves.
    captures_ = empty_captures();
    if (captures_[0] < 0) {
        throw_errno("cannot create a memory file");
    }
    FlatChallengeRecord& described = record_of_next_call();
    described.describe(*request.challenge);
    const TalvexChallenge& record = described.get();
    std::uint64_t lent_bytes = request.challenge->held_bytes() + described.held_bytes();
    int liveness[2];
    if (::pipe2(liveness, O_CLOEXEC) < 0) {
        throw_errno("cannot create a pipe");
    }
    liveness_ = liveness[0];
    int null_fd = null_input();
    // The child inherits the stdio buffers: whatever sits in them would be written twice.
    std::cout.flush();
    std::fflush(nullptr);
    pid_t parent = ::getpid();
    SignalsHeld held; // until the child is registered to end with this process
    pid_ = ::fork();
    if (pid_ == 0) {
        held.release();
        end_with_parent(parent);
        redirect(null_fd, STDIN_FILENO);
        redirect(captures_[kStdout], STDOUT_FILENO);
        redirect(captures_[kStderr], STDERR_FILENO);
        // liveness[1] stays open until the process ends.
        run_child(*module, request, record, lent_bytes, captures_[kReport]);
    }
    int fork_errno = errno;
    ::close(liveness[1]);
    if (pid_ < 0) {
        errno = fork_errno;
        throw_errno("cannot start a process for the module");
    }
    end_child_on_signal(pid_);
    held.release();
    deadline_ns_ = call_deadline_ns(request.timeout_seconds);
}

ModuleProcess::~ModuleProcess() {
    if (liveness_ >= 0) {
        ::close(liveness_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        forget_child(pid_);
    }
    // The child has been reaped: the files are written no more.
    if (captures_[0] >= 0) {
        give_back(captures_, maybe_written_);
    }
}

int ModuleProcess::poll_timeout_ms() const noexcept {
    return timed_out_ ? -1 : vek::host::poll_timeout_ms(deadline_ns_);
}

void ModuleProcess::end_on_interruption() {
    if (!interrupted_ && interruption_signal() != 0) {
        ::kill(pid_, SIGKILL);
        interrupted_ = true;
    }
}

void ModuleProcess::end_at_deadline() {
    if (deadline_ns_ && !timed_out_ && monotonic_ns() >= *deadline_ns_) {
        // The liveness pipe closes as the process dies; the call then ends as usual.
        ::kill(pid_, SIGKILL);
        timed_out_ = true;
    }
}

void ModuleProcess::wait_for_the_end() {
    while (true) {
        end_at_deadline();
        end_on_interruption();
        std::array<pollfd, 2> watched{};
        watched[0] = {liveness_, POLLIN, 0};
        // poll skips a negative descriptor.
        watched[1] = {interrupted_ ? -1 : interruption_descriptor(), POLLIN, 0};
        if (::poll(watched.data(), watched.size(), poll_timeout_ms()) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno("cannot wait for the module's process");
        }
        // A signal to the whole process group may end the child as it reaches this process:
        // the call is then interrupted, not crashed.
        end_on_interruption();
        if (watched[0].revents != 0) {
            // Nothing is ever written: readable means the child's end has closed.
            closed_ns_ = monotonic_ns();
            return;
        }
    }
}

std::string ModuleProcess::read_capture(int which) {
    std::string bytes = memory_file_contents(captures_[which]);
    maybe_written_[which] = !bytes.empty();
    return bytes;
}

RunOutcome ModuleProcess::wait() {
    wait_for_the_end();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            throw_errno("cannot wait for the module's process");
        }
    }
    forget_child(std::exchange(pid_, -1));

    std::string out = read_capture(kStdout);
    std::string err = read_capture(kStderr);
    return call_ending(read_capture(kReport), std::move(out), std::move(err),
                       {status, interrupted_, timed_out_, closed_ns_});
}

} // namespace vek::host
