/*
 * Packs a call's result into bytes and unpacks it again. Both functions go through the same fields
 * in the same order, a word of flags first and the JSON line last, so a change to one needs the
 * same change in the other. An absent optional part is still written, as 0 or as empty text, which
 * keeps the layout fixed; its flag tells the decoder whether to set it.
 */
#include "host/vek-host/batch/batch_call_result.h"

#include "host/vek-host/sys/byte_frame.h"

#include <cstdint>
#include <stdexcept>

namespace vek::host {
namespace {

// Which of the optional parts follow.
constexpr std::uint64_t kHasFuelConsumed = 1;
constexpr std::uint64_t kHasFormulaSha256 = 2;

} // namespace

std::string encode_batch_call_result(const BatchCallResult& result) {
    const CallFigures& figures = result.figures;
    std::string out;
    out.reserve(result.line.size() + figures.status.size() + figures.error.size() + 96);
    append_u64(out, (figures.fuel_consumed ? kHasFuelConsumed : 0) |
                        (result.formula_sha256 ? kHasFormulaSha256 : 0));
    append_i64(out, figures.fuel_consumed.value_or(0));
    append_double(out, figures.wall_time_ms);
    append_bytes(out, figures.status);
    append_bytes(out, figures.error);
    append_bytes(out, result.formula_sha256.value_or(""));
    append_bytes(out, result.load_failure);
    append_bytes(out, result.line);
    return out;
}

BatchCallResult decode_batch_call_result(std::string_view bytes) {
    ByteReader reader(bytes);
    std::uint64_t parts = reader.u64();
    BatchCallResult result;
    CallFigures& figures = result.figures;
    std::int64_t fuel_consumed = reader.i64();
    // With the flag set, a 0 is a real figure; without it, the 0 just read is filler and the
    // optional stays empty.
    if ((parts & kHasFuelConsumed) != 0) {
        figures.fuel_consumed = fuel_consumed;
    }
    figures.wall_time_ms = reader.float64();
    figures.status = reader.bytes();
    figures.error = reader.bytes();
    std::string_view formula_sha256 = reader.bytes();
    if ((parts & kHasFormulaSha256) != 0) {
        result.formula_sha256 = formula_sha256;
    }
    result.load_failure = reader.bytes();
    result.line = reader.bytes();
    if (!reader.complete()) {
        throw std::runtime_error("a batch worker's result ends early");
    }
    return result;
}

} // namespace vek::host
