// Runs numbered tasks in a fixed set of worker processes. Each worker holds the task under way
// and the next, which it goes on with as soon as it delivers a result, and is handed another
// once the parent has received that result. A task runs in the worker, where it may start
// processes of its own (a batch solves each challenge in a child of its worker); its result, a
// byte string, travels back through a pipe. The parent stays single-threaded: one poll loop over
// the workers. A worker that dies before it delivers its task's result (a signal, the OOM
// killer) is replaced, its task gets a result the parent makes for it, and the task it had not
// begun goes to another worker: the run goes on. The workers and the processes they start ignore
// SIGINT and SIGTERM: an interruption is the parent's, which ends them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vek::host {

// Runs in a worker: the result of task `index`. An exception ends the worker.
using WorkerTask = std::function<std::string(std::uint64_t index)>;
// Runs in the parent, for each result in the order they arrive; false hands out no further
// tasks (those handed out already are still received).
using ResultReceiver = std::function<bool(std::uint64_t index, std::string result)>;
// Runs in the parent for a task whose worker ended before it delivered the result: the result
// to receive in its place. `why` says how the worker ended, e.g. "the worker was killed by
// signal 9 (Killed) before it delivered the result".
using LostTask = std::function<std::string(std::uint64_t index, const std::string& why)>;

// Tasks 0..count-1 on min(workers, count) processes; every task is received once, from its
// worker or from `lost`. Throws std::system_error when no process can be had. An interruption
// (see interruption.h) ends the run early: no result is received after it, and the workers are
// ended before this returns.
void run_in_workers(std::uint64_t count, std::size_t workers, const WorkerTask& task,
                    const ResultReceiver& receive, const LostTask& lost);

} // namespace vek::host
