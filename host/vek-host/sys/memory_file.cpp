#include "host/vek-host/sys/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vek::host {
namespace {

// What a file keeps for its next writer to write over: a report that carries an assignment of a
// million variables, with room to spare. A file that held more is emptied to its size of 0, so
// that one call's flood of output is not held on to.
constexpr off_t kKeptBytes = off_t{2} << 20;

[[noreturn]] void cannot_read() {
    throw std::system_error(errno, std::generic_category(),
                            "cannot read what the module's process wrote");
}

} // namespace

int new_memory_file() noexcept {
    return ::memfd_create("vek-host call", MFD_CLOEXEC);
}

std::string memory_file_contents(int file) {
    off_t written = ::lseek(file, 0, SEEK_CUR);
    if (written < 0) {
        cannot_read();
    }
    if (written == 0) {
        return {};
    }
    // A writer that moved the offset past the end without writing there wrote no more.
    struct stat status{};
    if (::fstat(file, &status) < 0) {
        cannot_read();
    }
    std::string bytes(static_cast<std::size_t>(std::min(written, status.st_size)), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count =
            ::pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            cannot_read();
        }
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

bool empty_memory_file(int file) noexcept {
    off_t written = ::lseek(file, 0, SEEK_CUR);
    if (written <= 0) {
        return written == 0;
    }
    if (written > kKeptBytes && ::ftruncate(file, 0) != 0) {
        return false;
    }
    return ::lseek(file, 0, SEEK_SET) == 0;
}

} // namespace vek::host
