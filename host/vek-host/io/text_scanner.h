// Byte by byte over a TextSource, with no copy of the text: the readers look at the next byte,
// take runs of bytes straight out of the source's current chunk, and skip what they need not
// keep (a comment line) without ever holding it. The position is counted across chunks, for
// messages that name a byte's offset.
#pragma once

#include "host/vek-host/io/text_source.h"

#include <cstdint>
#include <string_view>

namespace vek::host {

class TextScanner {
public:
    static constexpr int kEnd = -1;

    explicit TextScanner(TextSource& source) noexcept : source_(source) {}

    // The next byte (0..255) without taking it; kEnd at the end of the text.
    int peek() {
        if (at_ == end_ && !refill()) {
            return kEnd;
        }
        return static_cast<unsigned char>(*at_);
    }

    // What is left of the current chunk, refilled first when it is used up; empty at the end.
    std::string_view chunk() {
        if (at_ == end_) {
            refill();
        }
        return {at_, static_cast<std::size_t>(end_ - at_)};
    }

    // Takes `count` bytes of what peek or chunk showed.
    void advance(std::size_t count = 1) noexcept { at_ += count; }

    // Skips to the next occurrence of `byte` (left to be taken) or to the end of the text.
    void skip_to(char byte);

    // The offset of the next byte in the text, counting from 0.
    std::uint64_t offset() const noexcept {
        return chunk_offset_ + static_cast<std::uint64_t>(at_ - chunk_begin_);
    }

private:
    // The source's next chunk; false at the end of the text.
    bool refill();

    TextSource& source_;
    const char* chunk_begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    std::uint64_t chunk_offset_ = 0;
};

} // namespace vek::host
