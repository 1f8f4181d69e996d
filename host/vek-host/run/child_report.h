// What the process that ran the module sends back to the tool through a pipe: the moment the call
// began, then everything the call produced, or the request the host heap refused. The
// encoding is private to the two ends (both are this executable): records of a tag byte, then
// numbers and byte strings as sys/byte_frame.h lays them out.
#pragma once

#include "host/heap/host_heap.h"
#include "host/loader/module_loader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

struct ReturnedCall {
    std::uint64_t end_ns = 0; // monotonic clock, shared by parent and child
    CallOutcome outcome;      // reports and the error message, if any
    MeteringFigures figures;  // the five globals after the call
    HeapFigures heap{};       // the host heap; the peak counts from the start of the call

    bool operator==(const ReturnedCall&) const = default;
};

// A request of the module that the host heap refused, at its limit: the module then called
// host_alloc_error, which ends the process.
struct RefusedRequest {
    std::uint64_t size = 0;
    std::uint64_t alignment = 0;
    std::uint64_t limit = 0;
    std::int64_t held = 0; // bytes the heap held when the request came
};

struct ChildReport {
    std::optional<RefusedRequest> out_of_memory;
    std::optional<std::uint64_t> start_ns;
    std::optional<ReturnedCall> returned;
};

std::string encode_call_start(std::uint64_t start_ns);
std::string encode_returned_call(const ReturnedCall& call);
std::string encode_out_of_memory(const RefusedRequest& request);

// Reads what arrived, which may stop short of a record when the process ended inside the call;
// a record cut short is dropped. Throws std::runtime_error on bytes no child writes.
ChildReport decode_child_report(std::string_view bytes);

} // namespace vek::host
