/*
 * Hands out an in-memory text as a single chunk and turns a NUL byte in a chunk into an
 * InputError.
 */
#include "host/vek-host/io/text_source.h"

#include "host/vek-host/sys/errors.h"

#include <cstring>

namespace vek::host {

std::string_view TextOfString::next() {
    if (delivered_) {
        return {};
    }
    // Set before the check, so a call after a refusal returns the empty end chunk.
    delivered_ = true;
    refuse_nul_bytes(text_, 0, name_);
    return text_;
}

void refuse_nul_bytes(std::string_view chunk, std::uint64_t offset, std::string_view name,
                      std::string_view holder) {
    const void* nul = std::memchr(chunk.data(), 0, chunk.size());
    if (nul != nullptr) {
        // With offset 100, a NUL at index 5 is reported at 105.
        std::uint64_t at =
            offset + static_cast<std::uint64_t>(static_cast<const char*>(nul) - chunk.data());
        throw InputError(std::string(name) + ": a NUL byte at offset " + std::to_string(at) +
                         " of the text: " + std::string(holder) + " holds text, not binary data");
    }
}

} // namespace vek::host
