/*
 * Gathers text and decimal integers in one buffer and writes them to the descriptor in order, when
 * the next piece does not fit or the caller flushes.
 */
#include "host/vek-host/buffered_output.h"

#include "host/vek-host/output_error.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vek::host {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Enough for any 64-bit integer with its sign.
constexpr std::size_t kIntegerBytes = 20;

} // namespace

BufferedOutput::BufferedOutput(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)), buffer_(kBufferBytes) {}

void BufferedOutput::append(std::string_view text) {
    // Flushing first keeps the earlier bytes ahead of this text, which no reserve could make room
    // for.
    if (text.size() > buffer_.size()) {
        flush();
        write_all(text);
        return;
    }
    reserve(text.size());
    std::memcpy(buffer_.data() + used_, text.data(), text.size());
    used_ += text.size();
}

void BufferedOutput::append_integer(std::int64_t value) {
    // The longest value, -9223372036854775808, takes exactly 20 characters, so to_chars cannot run
    // out of room and its error code needs no check.
    reserve(kIntegerBytes);
    char* start = buffer_.data() + used_;
    used_ +=
        static_cast<std::size_t>(std::to_chars(start, start + kIntegerBytes, value).ptr - start);
}

void BufferedOutput::flush() {
    write_all({buffer_.data(), used_});
    used_ = 0;
}

// Callers must ask for at most the buffer's size: a flush frees no more than that.
void BufferedOutput::reserve(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) {
        flush();
    }
}

void BufferedOutput::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, or the loop could spin forever; errno has meaning only for a
        // negative result.
        if (written <= 0) {
            throw OutputError("cannot write to " + name_ + ": " +
                              (written < 0 ? std::strerror(errno) : "nothing was written"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace vek::host
