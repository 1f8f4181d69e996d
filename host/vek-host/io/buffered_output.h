// Large text output through one big buffer and write(2): formatting a number costs a to_chars
// into the buffer, and the system is called once per buffer-full. The appends are inline, so
// that the per-literal work of a large formula stays a few instructions.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

class BufferedOutput {
public:
    // `name` says in messages what is being written ("standard output", a file name). The
    // descriptor stays the caller's.
    BufferedOutput(int descriptor, std::string name);

    void append(std::string_view text) {
        if (text.size() > buffer_.size() - used_) {
            append_slowly(text);
            return;
        }
        std::memcpy(buffer_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }

    void append_integer(std::int64_t value) {
        if (buffer_.size() - used_ < kIntegerBytes) {
            flush();
        }
        char* start = buffer_.data() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(start, start + kIntegerBytes, value).ptr -
                                          start);
    }

    // Room for `bytes` more bytes (at most the buffer's size) at the returned position, after
    // writing out what is buffered when less is left; commit then takes what was put there, up
    // to `end`. For a run of small pieces whose sizes are bounded together (a clause's
    // literals), one check for all of them.
    char* room(std::size_t bytes) {
        if (buffer_.size() - used_ < bytes) {
            flush();
        }
        return buffer_.data() + used_;
    }
    void commit(const char* end) noexcept {
        used_ = static_cast<std::size_t>(end - buffer_.data());
    }

    // Writes out what is buffered; a failed write is an OutputError. Nothing is written at
    // destruction: output that was never flushed is dropped.
    void flush();

private:
    // Enough for any 64-bit integer with its sign.
    static constexpr std::size_t kIntegerBytes = 20;

    void append_slowly(std::string_view text);
    void write_all(std::string_view bytes);

    int descriptor_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

} // namespace vek::host
