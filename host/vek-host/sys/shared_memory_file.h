// A memory file that one process writes through a mapping of its own and a process forked from it
// reads through another, for bytes too many to copy through a socket for every exchange: the
// writer copies them in and the reader takes them from its mapping, with nothing in between. The
// file only grows, and is sealed against shrinking: the reader runs the module, which holds the
// file too, and a file cut short under the writer's mapping would end the writer at its next
// write.
#pragma once

#include <cstddef>

namespace vek::host {

// A new empty file of that kind, closed on exec; -1 (errno set) when the system gives none.
int new_shared_memory_file() noexcept;

// One process's mapping of such a file, mapped anew when it needs more of the file than it maps.
// It does not own the file.
class SharedMemoryMapping {
public:
    SharedMemoryMapping() = default;
    SharedMemoryMapping(const SharedMemoryMapping&) = delete;
    SharedMemoryMapping& operator=(const SharedMemoryMapping&) = delete;
    ~SharedMemoryMapping() { unmap(); }

    // The first `size` bytes of `file`, to write, the file grown to hold them; null (errno set)
    // when it cannot grow or be mapped.
    std::byte* writable(int file, std::size_t size) noexcept;
    // The first `size` bytes of `file` as the writer left them; null when the file holds fewer or
    // cannot be mapped.
    const std::byte* readable(int file, std::size_t size) noexcept;
    void unmap() noexcept;

private:
    bool map(int file, std::size_t size, int protection) noexcept;

    void* address_ = nullptr;
    std::size_t length_ = 0;
};

} // namespace vek::host
