#include "host/vek-host/run/worker_pool.h"

#include "host/vek-host/run/call_server.h"
#include "host/vek-host/sys/byte_frame.h"
#include "host/vek-host/sys/descriptor_io.h"
#include "host/vek-host/sys/end_with_parent.h"
#include "host/vek-host/sys/interruption.h"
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
#include <deque>
#include <iostream>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A worker's life: task numbers in (8 bytes each), length-prefixed results out, until its
// task socket closes.
[[noreturn]] void run_worker(int tasks, int results, const WorkerTask& task) noexcept {
    try {
        char raw[8];
        while (read_exactly(tasks, raw, sizeof raw)) {
            std::string result = task(decode_u64({raw, sizeof raw}));
            std::string frame;
            append_u64(frame, result.size());
            frame += result;
            if (!write_all(results, frame)) {
                throw_errno("cannot write to the batch");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek-host batch worker: %s\n", error.what());
        end_call_server();
        _exit(1);
    }
    end_call_server();
    _exit(0);
}

// An interruption is the parent's to answer: it stops handing out tasks, receives no result
// after it and ends the workers. A signal that reaches every process of the batch (a scheduler's
// at a time limit, sent to one process after another) must not end a worker or its call first:
// the parent would receive that call as an error of its own, and a resumed batch would keep it.
void ignore_interruptions() noexcept {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
}

// The tasks a worker holds at most: the one under way and the next, so that a worker that
// delivers a result goes on with its next task at once rather than wait for the parent, who may
// be busy with another's result or waiting for a core.
constexpr std::size_t kTasksHeld = 2;

struct Worker {
    pid_t pid = -1;
    int tasks = -1;   // the parent's end of the task socket
    int results = -1; // read by the parent
    // Handed to it and not yet delivered, in the order it runs them: the one under way first.
    std::deque<std::uint64_t> held;
    std::string received;
};

// How a worker that ended before its task's result came ended, from its wait status.
std::string worker_end_text(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        return "the worker was killed by signal " + std::to_string(signal) + " (" +
               ::strsignal(signal) + ") before it delivered the result";
    }
    return "the worker exited with status " + std::to_string(WEXITSTATUS(status)) +
           " before it delivered the result";
}

class Pool {
public:
    Pool(std::size_t size, std::uint64_t count, const WorkerTask& task)
        : task_(task), count_(count) {
        workers_.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            workers_.push_back(start_worker());
        }
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Workers still at work when the pool is left early (an exception) are stopped.
    ~Pool() {
        for (Worker& worker : workers_) {
            if (worker.results >= 0 && worker.pid > 0) {
                ::kill(worker.pid, SIGKILL);
            }
            reap(worker);
        }
    }

    void run(const ResultReceiver& receive, const LostTask& lost) {
        // One task each first, so that a run of fewer tasks than kTasksHeld times the workers
        // still has them all at work.
        for (Worker& worker : workers_) {
            dispatch(worker, 1);
        }
        for (Worker& worker : workers_) {
            dispatch(worker, kTasksHeld);
        }
        while (wait_for_results()) {
            for (Worker& worker : workers_) {
                while (std::optional<std::string> result = take_result(worker)) {
                    if (interruption_signal() != 0) {
                        return;
                    }
                    std::uint64_t index = worker.held.front();
                    worker.held.pop_front();
                    carry_on_ = receive(index, std::move(*result)) && carry_on_;
                    if (worker.results >= 0) {
                        dispatch(worker, kTasksHeld);
                    }
                }
                if (worker.results < 0 && worker.pid > 0) {
                    if (interruption_signal() != 0) {
                        return;
                    }
                    settle_end(worker, receive, lost);
                }
            }
        }
    }

private:
    static void close_fd(int& fd) noexcept {
        if (fd >= 0) {
            ::close(std::exchange(fd, -1));
        }
    }

    // Whether tasks remain to be handed out. After an interruption nothing more is: the signal
    // may have ended the workers too.
    bool more_to_hand_out() const noexcept {
        return carry_on_ && (!given_back_.empty() || next_ < count_) && interruption_signal() == 0;
    }

    // The task to hand out next: one a worker that ended had not begun, else the next new one.
    std::uint64_t next_task() const noexcept {
        return given_back_.empty() ? next_ : given_back_.front();
    }

    void take_next_task() noexcept {
        if (given_back_.empty()) {
            ++next_;
        } else {
            given_back_.pop_front();
        }
    }

    // Hands the worker tasks until it holds `up_to`; once none remain, closes its task socket.
    void dispatch(Worker& worker, std::size_t up_to) {
        if (worker.tasks < 0) {
            return;
        }
        while (worker.held.size() < up_to && more_to_hand_out()) {
            std::string raw;
            append_u64(raw, next_task());
            if (!send_all(worker.tasks, raw, "cannot hand a task to a batch worker")) {
                // The worker has gone: its end shows at its results pipe, where it is replaced,
                // and the task goes to its successor.
                close_fd(worker.tasks);
                return;
            }
            worker.held.push_back(next_task());
            take_next_task();
        }
        if (!more_to_hand_out()) {
            close_fd(worker.tasks); // the worker ends once it has run the tasks it holds
        }
    }

    // The worker's results have ended: it is reaped, the task under way (if it held one) gets
    // its result from `lost`, those it had not begun go to other workers, and a new worker takes
    // its place while tasks remain.
    void settle_end(Worker& worker, const ResultReceiver& receive, const LostTask& lost) {
        int status = reap(worker);
        if (!worker.held.empty()) {
            std::uint64_t index = worker.held.front();
            worker.held.pop_front();
            given_back_.insert(given_back_.end(), worker.held.begin(), worker.held.end());
            worker.held.clear();
            carry_on_ = receive(index, lost(index, worker_end_text(status))) && carry_on_;
        }
        worker.received.clear();
        if (more_to_hand_out()) {
            worker = start_worker();
            dispatch(worker, kTasksHeld);
        }
    }

    // Closes the worker's ends and waits for it; returns its wait status.
    static int reap(Worker& worker) {
        close_fd(worker.tasks);
        close_fd(worker.results);
        int status = 0;
        if (worker.pid > 0) {
            while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
            }
            forget_child(std::exchange(worker.pid, -1));
        }
        return status;
    }

    Worker start_worker() {
        int tasks[2];
        int results[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tasks) < 0) {
            throw_errno("cannot create a socket");
        }
        if (::pipe2(results, O_CLOEXEC) < 0) {
            ::close(tasks[0]);
            ::close(tasks[1]);
            throw_errno("cannot create a pipe");
        }
        std::cout.flush();
        std::fflush(nullptr);
        pid_t parent = ::getpid();
        SignalsHeld held; // until the worker is registered to end with this process
        pid_t pid = ::fork();
        if (pid == 0) {
            ignore_interruptions();
            held.release();
            end_with_parent(parent);
            // The other workers' ends: a copy of a task socket's end held here would keep that
            // worker from ever seeing the end of its tasks.
            for (Worker& other : workers_) {
                close_fd(other.tasks);
                close_fd(other.results);
            }
            ::close(tasks[0]);
            ::close(results[0]);
            run_worker(tasks[1], results[1], task_);
        }
        ::close(tasks[1]);
        ::close(results[1]);
        if (pid < 0) {
            ::close(tasks[0]);
            ::close(results[0]);
            throw_errno("cannot start a batch worker");
        }
        end_child_on_signal(pid);
        return {pid, tasks[0], results[0], {}, {}};
    }

    // Blocks until some worker has sent something or ended; false once every worker's results
    // are closed, or on an interruption.
    bool wait_for_results() {
        std::vector<pollfd> watched;
        std::vector<Worker*> owners;
        for (Worker& worker : workers_) {
            if (worker.results >= 0) {
                watched.push_back({worker.results, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (watched.empty()) {
            return false;
        }
        // Last, and with no owner: poll skips it when there is no watch (-1).
        watched.push_back({interruption_descriptor(), POLLIN, 0});
        while (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno != EINTR) {
                throw_errno("cannot wait for the batch workers");
            }
        }
        // Checked before any result is read: workers that the same signal ended (a terminal's
        // interrupt reaches them all) are not failures.
        if (interruption_signal() != 0) {
            return false;
        }
        for (std::size_t i = 0; i < owners.size(); ++i) {
            if (watched[i].revents != 0) {
                read_results(*owners[i]);
            }
        }
        return true;
    }

    // Takes what the worker sent; at the end of its results, closes them.
    static void read_results(Worker& worker) {
        char buffer[1 << 16];
        ssize_t count = ::read(worker.results, buffer, sizeof buffer);
        if (count > 0) {
            worker.received.append(buffer, static_cast<std::size_t>(count));
            return;
        }
        if (count < 0 && errno == EINTR) {
            return;
        }
        close_fd(worker.results);
    }

    // A complete result from the worker's received bytes, if one has arrived.
    static std::optional<std::string> take_result(Worker& worker) {
        if (worker.received.size() < 8) {
            return std::nullopt;
        }
        std::uint64_t size = decode_u64(worker.received);
        if (worker.received.size() - 8 < size) {
            return std::nullopt;
        }
        std::string result = worker.received.substr(8, size);
        worker.received.erase(0, 8 + size);
        return result;
    }

    const WorkerTask& task_;
    std::uint64_t count_;
    std::uint64_t next_ = 0;
    // Tasks that a worker held but had not begun when it ended, to be handed out again first.
    std::deque<std::uint64_t> given_back_;
    bool carry_on_ = true;
    std::vector<Worker> workers_;
};

} // namespace

void run_in_workers(std::uint64_t count, std::size_t workers, const WorkerTask& task,
                    const ResultReceiver& receive, const LostTask& lost) {
    if (count == 0) {
        return;
    }
    Pool pool(static_cast<std::size_t>(std::min<std::uint64_t>(workers, count)), count, task);
    pool.run(receive, lost);
}

} // namespace vek::host
