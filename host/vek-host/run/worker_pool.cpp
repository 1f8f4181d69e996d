#include "host/vek-host/run/worker_pool.h"

#include "host/vek-host/sys/byte_frame.h"
#include "host/vek-host/sys/end_with_parent.h"
#include "host/vek-host/sys/interruption.h"
#include "host/vek-host/sys/removal_on_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

[[noreturn]] void throw_errno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Writes everything or ends the worker: its parent has gone.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw_errno("cannot write to the batch");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads exactly `size` bytes; false at the end of the stream.
bool read_exactly(int fd, char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t count = ::read(fd, bytes, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// A worker's life: task numbers in (8 bytes each), length-prefixed results out, until its
// task pipe closes.
[[noreturn]] void run_worker(int tasks, int results, const WorkerTask& task) noexcept {
    try {
        char raw[8];
        while (read_exactly(tasks, raw, sizeof raw)) {
            std::string result = task(decode_u64({raw, sizeof raw}));
            std::string frame;
            append_u64(frame, result.size());
            frame += result;
            write_all(results, frame);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek-host batch worker: %s\n", error.what());
        _exit(1);
    }
    _exit(0);
}

struct Worker {
    pid_t pid = -1;
    int tasks = -1;   // written by the parent
    int results = -1; // read by the parent
    std::optional<std::uint64_t> task;
    std::string received;
};

class Pool {
public:
    Pool(std::size_t size, const WorkerTask& task) {
        workers_.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            start_worker(task);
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
            close_fd(worker.tasks);
            close_fd(worker.results);
            if (worker.pid > 0) {
                int status = 0;
                ::waitpid(worker.pid, &status, 0);
                forget_child(worker.pid);
            }
        }
    }

    void run(std::uint64_t count, const ResultReceiver& receive) {
        std::uint64_t next = 0;
        bool carry_on = true;
        // After an interruption nothing more is handed out: the signal may have ended the
        // workers too, and a task written to a worker that has gone would end this process.
        auto dispatch = [&](Worker& worker) {
            if (carry_on && next < count && interruption_signal() == 0) {
                worker.task = next;
                std::string raw;
                append_u64(raw, next++);
                write_all(worker.tasks, raw);
            } else {
                close_fd(worker.tasks); // the worker ends at the end of its task pipe
            }
        };
        for (Worker& worker : workers_) {
            dispatch(worker);
        }
        while (wait_for_results()) {
            for (Worker& worker : workers_) {
                while (std::optional<std::string> result = take_result(worker)) {
                    if (interruption_signal() != 0) {
                        return;
                    }
                    std::uint64_t index = *std::exchange(worker.task, std::nullopt);
                    carry_on = receive(index, std::move(*result)) && carry_on;
                    dispatch(worker);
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

    void start_worker(const WorkerTask& task) {
        int tasks[2];
        int results[2];
        if (::pipe2(tasks, O_CLOEXEC) < 0) {
            throw_errno("cannot create a pipe");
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
            held.release();
            end_with_parent(parent);
            // The earlier workers' pipes: a copy of a task pipe's write end held here would
            // keep that worker from ever seeing the end of its tasks.
            for (Worker& other : workers_) {
                close_fd(other.tasks);
                close_fd(other.results);
            }
            ::close(tasks[1]);
            ::close(results[0]);
            run_worker(tasks[0], results[1], task);
        }
        ::close(tasks[0]);
        ::close(results[1]);
        if (pid < 0) {
            ::close(tasks[1]);
            ::close(results[0]);
            throw_errno("cannot start a batch worker");
        }
        end_child_on_signal(pid);
        workers_.push_back({pid, tasks[1], results[0], std::nullopt, {}});
    }

    // Blocks until some worker has sent something; false once every worker's results are
    // closed, or on an interruption.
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
        if (worker.task) {
            throw std::runtime_error("a batch worker ended before it delivered the result of "
                                     "task " +
                                     std::to_string(*worker.task));
        }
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

    std::vector<Worker> workers_;
};

} // namespace

void run_in_workers(std::uint64_t count, std::size_t workers, const WorkerTask& task,
                    const ResultReceiver& receive) {
    if (count == 0) {
        return;
    }
    Pool pool(static_cast<std::size_t>(std::min<std::uint64_t>(workers, count)), task);
    pool.run(count, receive);
}

} // namespace vek::host
