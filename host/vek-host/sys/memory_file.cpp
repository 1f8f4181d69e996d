#include "host/vek-host/sys/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::host {
namespace {

[[noreturn]] void cannot_read() {
    throw std::system_error(errno, std::generic_category(),
                            "cannot read what the module's process wrote");
}

} // namespace

int new_memory_file() noexcept {
    return ::memfd_create("vek-host call", MFD_CLOEXEC);
}

std::string memory_file_contents(int file) {
    struct stat status{};
    if (::fstat(file, &status) < 0) {
        cannot_read();
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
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
    return ::ftruncate(file, 0) == 0 && ::lseek(file, 0, SEEK_SET) == 0;
}

} // namespace vek::host
