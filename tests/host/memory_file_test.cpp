// A memory file captures what its writers wrote since it was emptied, and no more: a shorter
// write over the bytes of an earlier one reads back alone, an offset moved past the end adds
// nothing, and a file that held a flood of output is emptied to no bytes at all.
#include "host/vek-host/sys/memory_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Writes through a copy of the descriptor, as a process that took it as its output does.
void write_as_writer(int file, const std::string& bytes) {
    int writer = ::dup(file);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(writer);
}

off_t size_of(int file) {
    struct stat status{};
    EXPECT_EQ(::fstat(file, &status), 0);
    return status.st_size;
}

TEST(MemoryFileTest, HoldsWhatWasWrittenSinceItWasEmptied) {
    int file = vek::host::new_memory_file();
    ASSERT_GE(file, 0);
    // One after another into the same file: a longer text, a shorter one, nothing, two parts.
    const std::vector<std::vector<std::string>> calls = {
        {"a first and longer text"}, {"short"}, {}, {"two", " parts"}};
    for (const std::vector<std::string>& writes : calls) {
        std::string expected;
        for (const std::string& bytes : writes) {
            write_as_writer(file, bytes);
            expected += bytes;
        }
        SCOPED_TRACE(expected);
        EXPECT_EQ(vek::host::memory_file_contents(file), expected);
        ASSERT_TRUE(vek::host::empty_memory_file(file));
        EXPECT_EQ(vek::host::memory_file_contents(file), "");
    }
    ::close(file);
}

TEST(MemoryFileTest, AnOffsetMovedPastTheEndAddsNothing) {
    int file = vek::host::new_memory_file();
    ASSERT_GE(file, 0);
    write_as_writer(file, "written");
    ASSERT_EQ(::lseek(file, off_t{1} << 40, SEEK_CUR), (off_t{1} << 40) + 7);
    EXPECT_EQ(vek::host::memory_file_contents(file), "written");
    ASSERT_TRUE(vek::host::empty_memory_file(file));
    EXPECT_EQ(vek::host::memory_file_contents(file), "");
    ::close(file);
}

TEST(MemoryFileTest, AFileThatHeldAFloodIsEmptiedToNoBytes) {
    int file = vek::host::new_memory_file();
    ASSERT_GE(file, 0);
    write_as_writer(file, std::string(std::size_t{3} << 20, 'x'));
    ASSERT_TRUE(vek::host::empty_memory_file(file));
    EXPECT_EQ(size_of(file), 0);
    write_as_writer(file, "next");
    EXPECT_EQ(vek::host::memory_file_contents(file), "next");
    ::close(file);
}

} // namespace
