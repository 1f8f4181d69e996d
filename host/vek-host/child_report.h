// What the process that ran the module sends back to the tool through a pipe: that the module
// could not be loaded, or the moment the call began and then everything the call produced. The
// encoding is private to the two ends (both are this executable): tagged records of
// little-endian integers and length-prefixed byte strings.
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
};

struct ChildReport {
    std::optional<std::string> load_failure;
    std::optional<std::uint64_t> start_ns;
    std::optional<ReturnedCall> returned;
};

std::string encode_load_failure(std::string_view message);
std::string encode_call_start(std::uint64_t start_ns);
std::string encode_returned_call(const ReturnedCall& call);

// Reads what arrived, which may stop short of a record when the process ended inside the call;
// a record cut short is dropped. Throws std::runtime_error on bytes no child writes.
ChildReport decode_child_report(std::string_view bytes);

} // namespace vek::host
