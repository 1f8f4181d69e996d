// What a batch worker hands its parent for one call, and the bytes it travels in: the call's
// JSON line as it is printed, with the figures the parent tallies beside it, so that the parent
// never parses the line back; or the reason the module could not be loaded.
#pragma once

#include "host/vek-host/batch/record_reader.h"

#include <optional>
#include <string>

namespace vek::host {

struct BatchCallResult {
    std::string line;
    CallFigures figures;
    // For a file's call: the formula's digest, none when the file could not be read.
    std::optional<std::string> formula_sha256;
    // Not empty when the module could not be loaded; then nothing else is set.
    std::string load_failure;

    bool operator==(const BatchCallResult&) const = default;
};

std::string encode_batch_call_result(const BatchCallResult& result);
// std::runtime_error when the bytes are not a whole result.
BatchCallResult decode_batch_call_result(std::string_view bytes);

} // namespace vek::host
