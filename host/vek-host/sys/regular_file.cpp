/*
 * Opens a path for reading and judges its kind from the open descriptor, not from the path, so
 * that the file checked is the file returned. A failure at any step leaves its reason as text and
 * the descriptor at -1.
 */
#include "host/vek-host/sys/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vek::host {
namespace {

const char* kind_of(mode_t mode) noexcept {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

} // namespace

RegularFile open_regular_file(const std::string& path) {
    RegularFile file;
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        file.failure = std::strerror(errno);
        return file;
    }
    struct stat status{};
    if (::fstat(descriptor, &status) != 0) {
        file.failure = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode)) {
        file.failure = std::string("it is ") + kind_of(status.st_mode) + ", not a regular file";
        // Stays false when open or fstat fails, since the kind is then unknown.
        file.another_kind = true;
    } else if (int flags = ::fcntl(descriptor, F_GETFL);
               flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.failure = std::strerror(errno);
    }
    // The text doubles as the failure flag: each failing branch above sets it, and the descriptor
    // is closed here for all of them.
    if (!file.failure.empty()) {
        ::close(descriptor);
        return file;
    }
    file.descriptor = descriptor;
    return file;
}

} // namespace vek::host
