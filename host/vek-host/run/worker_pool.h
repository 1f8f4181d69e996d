// Runs numbered tasks in a fixed set of worker processes, handing each worker its next task as
// soon as it delivers a result. A task runs in the worker, where it may start processes of its
// own (a batch solves each challenge in a child of its worker); its result, a byte string,
// travels back through a pipe. The parent stays single-threaded: one poll loop over the workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vek::host {

// Runs in a worker: the result of task `index`. An exception ends the worker.
using WorkerTask = std::function<std::string(std::uint64_t index)>;
// Runs in the parent, for each result in the order they arrive; false hands out no further
// tasks (those under way are still received).
using ResultReceiver = std::function<bool(std::uint64_t index, std::string result)>;

// Tasks 0..count-1 on min(workers, count) processes. Throws std::runtime_error when a worker
// ends before delivering its task's result, std::system_error when no process can be had. An
// interruption (see interruption.h) ends the run early: no result is received after it, and the
// workers are ended before this returns.
void run_in_workers(std::uint64_t count, std::size_t workers, const WorkerTask& task,
                    const ResultReceiver& receive);

} // namespace vek::host
