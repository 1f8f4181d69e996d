// Whole transfers over a file descriptor, retried across signals: what the tool, its workers and
// their call processes send one another is a frame, read or written entirely or not at all.
#pragma once

#include <cstddef>
#include <string_view>

namespace vek::host {

// Reads exactly `size` bytes; false at the end of the stream or on an error.
bool read_exactly(int fd, char* bytes, std::size_t size) noexcept;

// Writes the whole of `bytes`; false when a write fails. A process whose reader has gone is
// expected to end: each caller decides how.
bool write_all(int fd, std::string_view bytes) noexcept;

// Sends the whole of `bytes` over a socket without raising SIGPIPE; false when the reader has
// gone (the peer died), a std::system_error naming `what` on any other failure.
bool send_all(int fd, std::string_view bytes, const char* what);

} // namespace vek::host
