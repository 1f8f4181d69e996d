/*
 * Moves the scanner from chunk to chunk of its source and searches each one whole, rather than
 * byte by byte.
 */
#include "host/vek-host/io/text_scanner.h"

#include <cstring>

namespace vek::host {

bool TextScanner::refill() {
    // Must precede the new pointers; on the first call both are null and add 0.
    chunk_offset_ += static_cast<std::uint64_t>(end_ - chunk_begin_);
    std::string_view chunk = source_.next();
    chunk_begin_ = at_ = chunk.data();
    end_ = chunk.data() + chunk.size();
    return !chunk.empty();
}

void TextScanner::skip_to(char byte) {
    for (std::string_view rest = chunk(); !rest.empty(); rest = chunk()) {
        const void* found = std::memchr(rest.data(), byte, rest.size());
        if (found != nullptr) {
            advance(static_cast<std::size_t>(static_cast<const char*>(found) - rest.data()));
            return;
        }
        advance(rest.size());
    }
}

} // namespace vek::host
