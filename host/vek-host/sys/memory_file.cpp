#include "host/vek-host/sys/memory_file.h"

#include <sys/mman.h>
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

// The bytes before offset `written`: a writer that moved the offset past the end without writing
// there wrote no more, and reading stops at the end. The room grows as bytes come, so that such an
// offset takes no more memory than the bytes do.
std::string bytes_before(int file, off_t written) {
    auto wanted = static_cast<std::size_t>(written);
    std::string bytes(std::min(wanted, static_cast<std::size_t>(kKeptBytes)), '\0');
    std::size_t done = 0;
    while (done < wanted) {
        if (done == bytes.size()) {
            bytes.resize(std::min(wanted, 2 * bytes.size()));
        }
        ssize_t count =
            ::pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            cannot_read();
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return bytes;
}

// Empties a file whose writers wrote `written` bytes.
bool empty_written(int file, off_t written) noexcept {
    if (written > kKeptBytes && ::ftruncate(file, 0) != 0) {
        return false;
    }
    return ::lseek(file, 0, SEEK_SET) == 0;
}

off_t written_to(int file) {
    off_t written = ::lseek(file, 0, SEEK_CUR);
    if (written < 0) {
        cannot_read();
    }
    return written;
}

} // namespace

int new_memory_file() noexcept {
    return ::memfd_create("vek-host call", MFD_CLOEXEC);
}

std::string memory_file_contents(int file) {
    off_t written = written_to(file);
    return written == 0 ? std::string() : bytes_before(file, written);
}

bool empty_memory_file(int file) noexcept {
    off_t written = ::lseek(file, 0, SEEK_CUR);
    if (written <= 0) {
        return written == 0;
    }
    return empty_written(file, written);
}

std::string take_memory_file(int file, bool& emptied) {
    off_t written = written_to(file);
    if (written == 0) {
        emptied = true;
        return {};
    }
    std::string bytes = bytes_before(file, written);
    emptied = empty_written(file, written);
    return bytes;
}

} // namespace vek::host
