// A shared memory file: what one mapping writes another reads, through growth of the file; a
// reader asking for more than the file holds gets nothing; and the file cannot be cut short.
#include "host/vek-host/sys/shared_memory_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using vek::host::SharedMemoryMapping;

std::string read_back(SharedMemoryMapping& reader, int file, std::size_t size) {
    const std::byte* bytes = reader.readable(file, size);
    return bytes == nullptr ? "(none)" : std::string(reinterpret_cast<const char*>(bytes), size);
}

TEST(SharedMemoryFileTest, AReaderSeesWhatTheWriterWroteAsTheFileGrows) {
    int file = vek::host::new_shared_memory_file();
    ASSERT_GE(file, 0);
    SharedMemoryMapping writer;
    SharedMemoryMapping reader;
    // Nothing, a few bytes, more than a page (the mappings grow), fewer again.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{5}, std::size_t{3 * 4096 + 7}, std::size_t{9}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>('a' + (i * 7 + size) % 26);
        }
        std::byte* place = writer.writable(file, size);
        ASSERT_NE(place, nullptr);
        if (size != 0) {
            std::memcpy(place, bytes.data(), size);
        }
        EXPECT_EQ(read_back(reader, file, size), bytes);
    }
    ::close(file);
}

TEST(SharedMemoryFileTest, HoldsNoMoreThanWrittenAndCannotBeCutShort) {
    int file = vek::host::new_shared_memory_file();
    ASSERT_GE(file, 0);
    SharedMemoryMapping writer;
    ASSERT_NE(writer.writable(file, 100), nullptr);
    SharedMemoryMapping reader;
    EXPECT_EQ(reader.readable(file, 1 << 20), nullptr);
    EXPECT_NE(::ftruncate(file, 0), 0);
    ::close(file);
}

} // namespace
