#include "host/vek-host/run/call_body.h"

#include "host/heap/host_heap.h"
#include "host/vek-host/run/child_report.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/sys/descriptor_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string_view>

namespace vek::host {
namespace {

// The report file, for the heap's failure handler, which gets no context, and the bytes of the
// challenge lent to the module, which count against the limit with its heap.
int report_fd_of_call = -1;
std::uint64_t lent_bytes_of_call = 0;
std::uint64_t memory_limit_of_call = 0;

// host_alloc_error: the request goes to the tool, and the process ends. What is in use is the
// module's heap and the challenge together, as the limit counts them.
[[noreturn]] void report_out_of_memory(std::uint64_t size, std::uint64_t alignment) {
    std::int64_t in_use =
        heap_figures().current_bytes + static_cast<std::int64_t>(lent_bytes_of_call);
    if (!write_all(report_fd_of_call,
                   encode_out_of_memory({size, alignment, memory_limit_of_call, in_use}))) {
        _exit(1);
    }
    std::fflush(nullptr);
    _exit(kOutOfMemoryStatus);
}

// One figure bounds a call: the module's heap serves it what the memory limit leaves beside the
// challenge it is lent.
void share_limit_with_challenge(const CallBody& body) noexcept {
    report_fd_of_call = body.report_fd;
    memory_limit_of_call = body.memory_limit;
    lent_bytes_of_call = body.lent_bytes;
    set_heap_limit(body.memory_limit > body.lent_bytes ? body.memory_limit - body.lent_bytes : 0);
}

} // namespace

bool run_call_body(const CallBody& body) noexcept {
    share_limit_with_challenge(body);
    set_alloc_error_handler(report_out_of_memory);
    try {
        CallOptions options;
        options.hyperparameters = *body.hyperparameters;
        // The answer is the last report: the earlier ones are counted, not held, so that a
        // call's copies of its assignments stay one assignment large.
        options.keep_last_report_only = true;
        body.module->set_fuel(body.fuel);
        // The heap's figures count from here: the tool's own work before the call (drawing
        // the challenge, say) went through the same entry points.
        restart_heap_peak();
        std::int64_t allocations_before = heap_figures().allocations;
        if (!write_all(body.report_fd, encode_call_start(monotonic_ns()))) {
            _exit(1);
        }
        ReturnedCall call;
        call.outcome = body.module->call(*body.challenge, options);
        call.end_ns = monotonic_ns();
        call.figures = body.module->figures();
        call.heap = heap_figures();
        call.heap.allocations -= allocations_before;
        if (!write_all(body.report_fd, encode_returned_call(call))) {
            _exit(1);
        }
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek-host: %s\n", error.what());
        return false;
    }
}

} // namespace vek::host
