#include "host/vek-host/run/module_process.h"

#include "host/vek-host/run/child_report.h"
#include "host/vek-host/sys/end_with_parent.h"
#include "host/vek-host/sys/interruption.h"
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
// The status the module's fuel exhaustion ends its process with.
constexpr int kOutOfFuelStatus = 87;
constexpr std::string_view kSignatureLine = "\nRuntime signature: ";
// The status the child ends with once the module has given up on a refused request.
constexpr int kOutOfMemoryStatus = 88;

// The child's report file, for the heap's failure handler, which gets no context, and the bytes
// of the challenge lent to the module, which count against the limit with its heap.
int child_report_fd = -1;
std::uint64_t child_lent_bytes = 0;
std::uint64_t child_memory_limit = 0;

// The boundary record of the challenge of the call being started, built here before the fork
// and read by the child in its copy of this memory. It is kept from call to call, so that the
// pages the record fills are written once rather than anew in every call's process: see
// FlatChallengeRecord::describe.
FlatChallengeRecord& record_of_next_call(const FlatChallenge& challenge) {
    static FlatChallengeRecord record;
    record.describe(challenge);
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

void write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            _exit(1);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// host_alloc_error in the child: the request goes to the parent, and the process ends. What is
// in use is the module's heap and the challenge together, as the limit counts them.
[[noreturn]] void report_out_of_memory(std::uint64_t size, std::uint64_t alignment) {
    std::int64_t in_use =
        heap_figures().current_bytes + static_cast<std::int64_t>(child_lent_bytes);
    write_all(child_report_fd, encode_out_of_memory({size, alignment, child_memory_limit, in_use}));
    std::fflush(nullptr);
    _exit(kOutOfMemoryStatus);
}

// One figure bounds a call: the module's heap serves it what the memory limit leaves beside the
// challenge it is lent (`lent_bytes`, held by this process as well).
void share_limit_with_challenge(std::uint64_t lent_bytes) noexcept {
    child_memory_limit = heap_limit();
    child_lent_bytes = lent_bytes;
    set_heap_limit(child_memory_limit > lent_bytes ? child_memory_limit - lent_bytes : 0);
}

// The child's whole life: store the fuel, call, report. It never returns; the module may end it
// earlier with status 87. It ends with _exit: the module stays loaded, and nothing of the
// parent's is torn down in a copy that is about to vanish.
[[noreturn]] void run_child(const LoadedModule& module, const CallRequest& request,
                            const TalvexChallenge& challenge, std::uint64_t lent_bytes,
                            int report_fd) noexcept {
    child_report_fd = report_fd;
    share_limit_with_challenge(lent_bytes);
    set_alloc_error_handler(report_out_of_memory);
    try {
        CallOptions options;
        options.hyperparameters = request.hyperparameters;
        // The answer is the last report: the earlier ones are counted, not held, so that a
        // call's copies of its assignments stay one assignment large.
        options.keep_last_report_only = true;
        module.set_fuel(request.fuel);
        // The heap's figures count from here: the tool's own work before the call (drawing
        // the challenge, say) went through the same entry points.
        restart_heap_peak();
        std::int64_t allocations_before = heap_figures().allocations;
        write_all(report_fd, encode_call_start(monotonic_ns()));
        ReturnedCall call;
        call.outcome = module.call(challenge, options);
        call.end_ns = monotonic_ns();
        call.figures = module.figures();
        call.heap = heap_figures();
        call.heap.allocations -= allocations_before;
        write_all(report_fd, encode_returned_call(call));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek-host: %s\n", error.what());
    }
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
        capture = ::memfd_create("vek-host call", MFD_CLOEXEC);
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
        if (::ftruncate(set[i], 0) < 0 || ::lseek(set[i], 0, SEEK_SET) < 0) {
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

// Everything written to a memory file; the child has ended, so nothing is written any more.
std::string contents_of(int file) {
    struct stat status{};
    if (::fstat(file, &status) < 0) {
        throw_errno("cannot read what the module's process wrote");
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count =
            ::pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw_errno("cannot read what the module's process wrote");
        }
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

void redirect(int from, int to) noexcept {
    if (::dup2(from, to) < 0) {
        _exit(1);
    }
}

std::optional<std::uint64_t> signature_from(std::string_view output) {
    std::size_t at = output.rfind(kSignatureLine);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = output.substr(at + kSignatureLine.size());
    std::uint64_t value = 0;
    std::size_t count = 0;
    for (; count < digits.size() && digits[count] >= '0' && digits[count] <= '9'; ++count) {
        value = value * 10 + static_cast<std::uint64_t>(digits[count] - '0');
    }
    if (count == 0 || count > 20 || count == digits.size() || digits[count] != '\n') {
        return std::nullopt;
    }
    return value;
}

std::string describe_end(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return "the module's process was killed by signal " + std::to_string(signal) + " (" +
               ::strsignal(signal) + ")";
    }
    return "the module's process exited with status " + std::to_string(WEXITSTATUS(status)) +
           " before the call returned";
}

} // namespace

std::uint64_t monotonic_ns() noexcept {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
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
    const FlatChallengeRecord& described = record_of_next_call(*request.challenge);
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
    if (request.timeout_seconds && *request.timeout_seconds >= 0) {
        // Clamped to a century: a larger limit is no limit, and the sum must not overflow.
        double limit_ns = std::min(*request.timeout_seconds, 3.2e9) * 1e9;
        deadline_ns_ = monotonic_ns() + static_cast<std::uint64_t>(limit_ns);
    }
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
    if (!deadline_ns_ || timed_out_) {
        return -1;
    }
    std::uint64_t now = monotonic_ns();
    if (now >= *deadline_ns_) {
        return 0;
    }
    // Rounded up, so that the wake-up never comes before the deadline.
    std::uint64_t ms = (*deadline_ns_ - now + 999'999) / 1'000'000;
    return static_cast<int>(std::min<std::uint64_t>(ms, 1'000'000));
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
    std::string bytes = contents_of(captures_[which]);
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

    RunOutcome outcome;
    outcome.module_stdout = read_capture(kStdout);
    outcome.module_stderr = read_capture(kStderr);
    ChildReport report = decode_child_report(read_capture(kReport));
    std::uint64_t start_ns = report.start_ns.value_or(closed_ns_);
    if (report.out_of_memory && WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
        outcome.ending = RunOutcome::Ending::out_of_memory;
        outcome.refused_request = *report.out_of_memory;
    } else if (report.returned) {
        outcome.ending = RunOutcome::Ending::returned;
        outcome.call = std::move(report.returned->outcome);
        outcome.figures = report.returned->figures;
        outcome.heap = report.returned->heap;
        outcome.wall_seconds = static_cast<double>(report.returned->end_ns - start_ns) * 1e-9;
        return outcome;
    } else if (interrupted_) {
        outcome.ending = RunOutcome::Ending::crashed;
        outcome.failure = "the call was interrupted by " + signal_name(interruption_signal()) +
                          ", and its process was ended";
    } else if (timed_out_) {
        outcome.ending = RunOutcome::Ending::timed_out;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfFuelStatus) {
        outcome.ending = RunOutcome::Ending::out_of_fuel;
        outcome.exhaustion_signature = signature_from(outcome.module_stdout);
    } else {
        outcome.ending = RunOutcome::Ending::crashed;
        outcome.failure = describe_end(status);
    }
    outcome.wall_seconds = static_cast<double>(closed_ns_ - start_ns) * 1e-9;
    return outcome;
}

} // namespace vek::host
