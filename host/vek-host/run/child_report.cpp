#include "host/vek-host/run/child_report.h"

#include <stdexcept>

namespace vek::host {
namespace {

enum Tag : std::uint8_t { kCallStart = 'S', kReturnedCall = 'R', kOutOfMemory = 'M' };

class Writer {
public:
    explicit Writer(Tag tag) { bytes_.push_back(static_cast<char>(tag)); }

    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            bytes_.push_back(static_cast<char>(value >> (8 * i)));
        }
    }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void bytes(std::string_view text) {
        u64(text.size());
        bytes_.append(text);
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Reads one record; `complete()` turns false once it runs past the end of what arrived.
class Reader {
public:
    explicit Reader(std::string_view bytes) noexcept : rest_(bytes) {}

    bool at_end() const noexcept { return rest_.empty(); }
    bool complete() const noexcept { return complete_; }

    std::uint64_t u64() {
        std::string_view raw = take(8);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            value |= std::uint64_t{static_cast<unsigned char>(raw[i])} << (8 * i);
        }
        return value;
    }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    std::uint8_t tag() {
        std::string_view raw = take(1);
        return raw.empty() ? 0 : static_cast<std::uint8_t>(raw[0]);
    }
    std::string_view bytes() { return take(u64()); }

private:
    std::string_view take(std::uint64_t count) noexcept {
        if (!complete_ || count > rest_.size()) {
            complete_ = false;
            rest_ = {};
            return {};
        }
        std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }

    std::string_view rest_;
    bool complete_ = true;
};

ReturnedCall read_returned_call(Reader& reader) {
    ReturnedCall call;
    call.end_ns = reader.u64();
    if (reader.u64() != 0) {
        call.outcome.error_message = std::string(reader.bytes());
    }
    call.outcome.callback_errors_released = reader.u64();
    call.outcome.report_count = reader.u64();
    std::uint64_t reports = reader.u64();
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
    Writer writer(kCallStart);
    writer.u64(start_ns);
    return writer.take();
}

std::string encode_returned_call(const ReturnedCall& call) {
    Writer writer(kReturnedCall);
    writer.u64(call.end_ns);
    writer.u64(call.outcome.error_message ? 1 : 0);
    if (call.outcome.error_message) {
        writer.bytes(*call.outcome.error_message);
    }
    writer.u64(call.outcome.callback_errors_released);
    writer.u64(call.outcome.report_count);
    writer.u64(call.outcome.reports.size());
    for (const auto& report : call.outcome.reports) {
        writer.bytes({reinterpret_cast<const char*>(report.data()), report.size()});
    }
    writer.i64(call.figures.fuel_remaining);
    writer.u64(call.figures.runtime_signature);
    writer.i64(call.figures.current_memory);
    writer.i64(call.figures.peak_memory);
    writer.i64(call.figures.total_memory);
    writer.i64(call.heap.current_bytes);
    writer.i64(call.heap.peak_bytes);
    writer.i64(call.heap.allocations);
    return writer.take();
}

std::string encode_out_of_memory(const RefusedRequest& request) {
    Writer writer(kOutOfMemory);
    writer.u64(request.size);
    writer.u64(request.alignment);
    writer.u64(request.limit);
    writer.i64(request.held);
    return writer.take();
}

ChildReport decode_child_report(std::string_view bytes) {
    ChildReport report;
    Reader reader(bytes);
    while (!reader.at_end()) {
        std::uint8_t tag = reader.tag();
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
            RefusedRequest request{reader.u64(), reader.u64(), reader.u64(), reader.i64()};
            if (reader.complete()) {
                report.out_of_memory = request;
            }
        } else {
            throw std::runtime_error("the module's process sent an unknown record");
        }
    }
    return report;
}

} // namespace vek::host
