/*
 * Creates a sealed memory file and keeps one mapping of it per SharedMemoryMapping, replaced only
 * when a request exceeds the mapped length. The writing side grows the file to whole pages before
 * it maps; the reading side never grows it and fails if the file is still too short, so the writer
 * has to go first.
 */
#include "host/vek-host/sys/shared_memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace vek::host {
namespace {

// The file's size into `size`; false when it cannot be read.
bool file_size(int file, std::size_t& size) noexcept {
    struct stat status{};
    if (::fstat(file, &status) != 0) {
        return false;
    }
    size = static_cast<std::size_t>(status.st_size);
    return true;
}

// `size` rounded up to whole pages, at least one (a mapping is never empty); 0 when that does not
// fit.
std::size_t whole_pages(std::size_t size) noexcept {
    // With 4096-byte pages, 0 and 1 both give 4096, and 4097 gives 8192.
    size = size == 0 ? 1 : size;
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (size > std::numeric_limits<std::size_t>::max() - page) {
        return 0;
    }
    return (size + page - 1) / page * page;
}

} // namespace

int new_shared_memory_file() noexcept {
    int file = ::memfd_create("vek-host challenge", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The second seal forbids adding further seals, so no other holder of the file can later block
    // its growth or its writing.
    if (file >= 0 && ::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        // close may overwrite errno, and the caller is to see why sealing failed.
        int error = errno;
        ::close(file);
        errno = error;
        return -1;
    }
    return file;
}

std::byte* SharedMemoryMapping::writable(int file, std::size_t size) noexcept {
    // A mapping that is already large enough is reused, and its address stays the same.
    if (size > length_ || address_ == nullptr) {
        std::size_t held = 0;
        std::size_t wanted = whole_pages(size);
        if (wanted == 0 || !file_size(file, held) ||
            (held < wanted && ::ftruncate(file, static_cast<off_t>(wanted)) != 0) ||
            !map(file, wanted, PROT_READ | PROT_WRITE)) {
            return nullptr;
        }
    }
    return static_cast<std::byte*>(address_);
}

const std::byte* SharedMemoryMapping::readable(int file, std::size_t size) noexcept {
    if (size > length_ || address_ == nullptr) {
        std::size_t held = 0;
        // The size is checked first because touching a mapped page beyond the file's end raises
        // SIGBUS.
        if (!file_size(file, held) || held < size || !map(file, whole_pages(size), PROT_READ)) {
            return nullptr;
        }
    }
    return static_cast<const std::byte*>(address_);
}

void SharedMemoryMapping::unmap() noexcept {
    if (address_ != nullptr) {
        ::munmap(address_, length_);
        address_ = nullptr;
        length_ = 0;
    }
}

bool SharedMemoryMapping::map(int file, std::size_t size, int protection) noexcept {
    // The old mapping goes first, so pointers handed out earlier become invalid, and a failed mmap
    // leaves this object with no mapping at all.
    unmap();
    void* address = ::mmap(nullptr, size, protection, MAP_SHARED, file, 0);
    if (address == MAP_FAILED) {
        return false;
    }
    address_ = address;
    length_ = size;
    return true;
}

} // namespace vek::host
