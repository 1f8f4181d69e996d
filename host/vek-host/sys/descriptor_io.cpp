/*
 * Repeats read, write or send until the whole frame has moved, since one call may transfer only
 * part of it. A false result can come after some bytes have already passed, which leaves the
 * stream in the middle of a frame.
 */
#include "host/vek-host/sys/descriptor_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::host {

bool read_exactly(int fd, char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t count = ::read(fd, bytes, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A count of 0 is the end of the stream, and bytes read before it stay in the caller's
        // buffer.
        if (count <= 0) {
            return false;
        }
        bytes += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

bool write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        // Unlike send_all, this passes no flag against SIGPIPE, so that signal's disposition
        // decides whether a gone reader ends the process here.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool send_all(int fd, std::string_view bytes, const char* what) {
    while (!bytes.empty()) {
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            return false;
        }
        if (sent <= 0) {
            throw std::system_error(errno, std::generic_category(), what);
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace vek::host
