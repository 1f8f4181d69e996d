/*
 * Turns what the module's process has to tell into tagged records, and back. Each encoder returns
 * one record; decode_child_report walks through records laid end to end and keeps the last
 * complete one of each kind. Records carry neither field names nor a total length, so the reader
 * relies on taking the fields in exactly the order they were written: an encoder and its decoder
 * have to change together.
 */
#include "host/vek-host/run/child_report.h"

#include "host/vek-host/sys/byte_frame.h"

#include <stdexcept>

namespace vek::host {
namespace {

enum Tag : std::uint8_t { kCallStart = 'S', kReturnedCall = 'R', kOutOfMemory = 'M' };

// A record's bytes so far: its tag.
std::string record(Tag tag) {
    return std::string(1, static_cast<char>(tag));
}

// Mirrors encode_returned_call field by field. It does not report a record cut short: the caller
// has to check reader.complete() before it uses the result.
ReturnedCall read_returned_call(ByteReader& reader) {
    ReturnedCall call;
    call.end_ns = reader.u64();
    // The flag keeps an empty error message apart from no message at all.
    if (reader.u64() != 0) {
        call.outcome.error_message = std::string(reader.bytes());
    }
    call.outcome.callback_errors_released = reader.u64();
    call.outcome.report_count = reader.u64();
    std::uint64_t reports = reader.u64();
    // The count comes from the bytes themselves, so completeness is checked on each round: a
    // record cut short inside its reports ends the loop, whatever count it announced.
    for (std::uint64_t i = 0; i < reports && reader.complete(); ++i) {
        std::string_view assignment = reader.bytes();
        call.outcome.reports.emplace_back(assignment.begin(), assignment.end());
    }
    call.figures.fuel_remaining = reader.i64();
    call.figures.runtime_signature = reader.u64();
    call.figures.current_memory = reader.i64();
    call.figures.peak_memory = reader.i64();
    call.figures.total_memory = reader.i64();
    call.heap.current_bytes = reader.i64();
    call.heap.peak_bytes = reader.i64();
    call.heap.allocations = reader.i64();
    return call;
}

} // namespace

std::string encode_call_start(std::uint64_t start_ns) {
    std::string out = record(kCallStart);
    append_u64(out, start_ns);
    return out;
}

std::string encode_returned_call(const ReturnedCall& call) {
    std::string out = record(kReturnedCall);
    append_u64(out, call.end_ns);
    append_u64(out, call.outcome.error_message ? 1 : 0);
    if (call.outcome.error_message) {
        append_bytes(out, *call.outcome.error_message);
    }
    append_u64(out, call.outcome.callback_errors_released);
    append_u64(out, call.outcome.report_count);
    // Written beside report_count because the decoder needs the number of byte strings that really
    // follow.
    append_u64(out, call.outcome.reports.size());
    for (const auto& report : call.outcome.reports) {
        append_bytes(out, {reinterpret_cast<const char*>(report.data()), report.size()});
    }
    append_i64(out, call.figures.fuel_remaining);
    append_u64(out, call.figures.runtime_signature);
    append_i64(out, call.figures.current_memory);
    append_i64(out, call.figures.peak_memory);
    append_i64(out, call.figures.total_memory);
    append_i64(out, call.heap.current_bytes);
    append_i64(out, call.heap.peak_bytes);
    append_i64(out, call.heap.allocations);
    return out;
}

std::string encode_out_of_memory(const RefusedRequest& request) {
    std::string out = record(kOutOfMemory);
    append_u64(out, request.size);
    append_u64(out, request.alignment);
    append_u64(out, request.limit);
    append_i64(out, request.held);
    return out;
}

ChildReport decode_child_report(std::string_view bytes) {
    ChildReport report;
    ByteReader reader(bytes);
    while (!reader.at_end()) {
        std::uint8_t tag = reader.u8();
        if (tag == kCallStart) {
            std::uint64_t start = reader.u64();
            if (reader.complete()) {
                report.start_ns = start;
            }
        } else if (tag == kReturnedCall) {
            ReturnedCall call = read_returned_call(reader);
            if (reader.complete()) {
                report.returned = std::move(call);
            }
        } else if (tag == kOutOfMemory) {
            // Braces evaluate their elements from left to right, so the reads follow the order of
            // encode_out_of_memory. Arguments in parentheses would not promise that order.
            RefusedRequest request{reader.u64(), reader.u64(), reader.u64(), reader.i64()};
            if (reader.complete()) {
                report.out_of_memory = request;
            }
        } else {
            // Without a length in the record, there is no way to skip an unknown one and find the
            // next tag.
            throw std::runtime_error("the module's process sent an unknown record");
        }
    }
    return report;
}

} // namespace vek::host
