// Large text output through one big buffer and write(2): formatting a number costs a to_chars
// into the buffer, and the system is called once per buffer-full.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

class BufferedOutput {
public:
    // `name` says in messages what is being written ("standard output", a file name). The
    // descriptor stays the caller's.
    BufferedOutput(int descriptor, std::string name);

    void append(std::string_view text);
    void append_integer(std::int64_t value);
    // Writes out what is buffered; a failed write is an OutputError. Nothing is written at
    // destruction: output that was never flushed is dropped.
    void flush();

private:
    void reserve(std::size_t bytes);
    void write_all(std::string_view bytes);

    int descriptor_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

} // namespace vek::host
