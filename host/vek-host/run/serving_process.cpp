#include "host/vek-host/run/serving_process.h"

#include "host/heap/host_heap.h"
#include "host/vek-host/run/call_body.h"
#include "host/vek-host/run/call_frame.h"
#include "host/vek-host/run/resident_module.h"
#include "host/vek-host/sys/byte_frame.h"
#include "host/vek-host/sys/descriptor_io.h"
#include "host/vek-host/sys/shared_memory_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace vek::host {
namespace {

// Bounds on one process's service: whatever a module's calls leave behind that no figure shows
// (a fragmented heap, a mapping) stays bounded too.
constexpr std::uint64_t kCallsPerProcess = 4096;
constexpr long kResidentKibPerProcess = 1L << 20;

// What the first read of a frame asks for at least: its length and the head of a call with a
// short text of hyperparameters, which the tool sends at once, so that one read takes them both.
constexpr std::size_t kFirstRead = 512;
constexpr std::size_t kLengthBytes = 8;

// The next frame's bytes into `frame`; false when the tool has closed its end, or sent bytes
// beyond the frame, which it never does before the call's answer.
bool read_frame(int calls, std::string& frame) {
    frame.resize(std::max(frame.capacity(), kFirstRead));
    std::size_t got = 0;
    while (got < kLengthBytes) {
        ssize_t count = ::read(calls, frame.data() + got, frame.size() - got);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(count);
    }
    std::uint64_t length = decode_u64({frame.data(), kLengthBytes});
    std::size_t taken = got - kLengthBytes;
    if (taken > length) {
        return false;
    }
    std::memmove(frame.data(), frame.data() + kLengthBytes, taken);
    frame.resize(length);
    return read_exactly(calls, frame.data() + taken, frame.size() - taken);
}

void answer(int calls, char byte) noexcept {
    while (::write(calls, &byte, 1) < 0 && errno == EINTR) {
    }
}

// The module's memory counter as a fresh process shows it after a call that gave the module no
// text, or a text whose buffer the module released.
bool memory_counter_as_fresh(const LoadedModule& module, const FramedCall& call) noexcept {
    std::int64_t released =
        call.hyperparameters ? static_cast<std::int64_t>(call.hyperparameters->size()) : 0;
    return module.figures().current_memory == -released;
}

bool within_bounds(std::uint64_t served) noexcept {
    rusage usage{};
    return served < kCallsPerProcess && ::getrusage(RUSAGE_SELF, &usage) == 0 &&
           usage.ru_maxrss < kResidentKibPerProcess;
}

// The next call's challenge into `challenge` (its storage reused) and the rest of the call;
// none when the head or the arrays do not make one.
std::optional<FramedCall> next_call(const std::string& head_bytes, int arrays_file,
                                    SharedMemoryMapping& arrays, FlatChallenge& challenge) {
    std::optional<CallHead> head = decode_call_head(head_bytes);
    if (!head) {
        return std::nullopt;
    }
    const std::byte* bytes = arrays.readable(arrays_file, head->arrays_size());
    if (bytes == nullptr || !take_call_arrays(*head, bytes, challenge)) {
        return std::nullopt;
    }
    return std::move(head->call);
}

// Serves calls until one ends the process or asks for a new one.
void serve(const ResidentModule& resident, int calls, int report_fd, int arrays_file) {
    const LoadedModule& module = *resident.untouched();
    std::uint64_t memory_limit = heap_limit();
    std::int64_t heap_held = heap_figures().current_bytes;
    std::string frame;
    SharedMemoryMapping arrays;
    FlatChallenge challenge;
    FlatChallengeRecord record;
    for (std::uint64_t served = 1; read_frame(calls, frame); ++served) {
        std::optional<FramedCall> framed = next_call(frame, arrays_file, arrays, challenge);
        if (!framed) {
            return;
        }
        const FramedCall& call = *framed;
        record.describe(challenge);
        module.set_figures(resident.at_load());
        bool returned = run_call_body({&module, &record.get(), call.fuel, &call.hyperparameters,
                                       call.lent_bytes, memory_limit, report_fd});
        std::fflush(nullptr);
        if (!returned) {
            return;
        }
        bool again = memory_counter_as_fresh(module, call) &&
                     heap_figures().current_bytes == heap_held && within_bounds(served);
        answer(calls, again ? kServesAgain : kEndsAfterThisCall);
        if (!again) {
            return;
        }
    }
}

} // namespace

void serve_calls(const ResidentModule& module, int calls, int report_fd, int arrays_file) noexcept {
    try {
        serve(module, calls, report_fd, arrays_file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vek-host: %s\n", error.what());
    }
    std::fflush(nullptr);
    _exit(0);
}

} // namespace vek::host
