// A memory file captures what its writers wrote since it was emptied, and no more: a shorter
// write over the bytes of an earlier one reads back alone, an offset moved past the end adds
// nothing, and a file that held a flood of output is emptied to no bytes at all; taking a file
// reads and empties it alike.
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

// The file's contents and the file emptied, one way or the other.
std::string read_and_empty(int file, bool take) {
    if (take) {
        bool emptied = false;
        std::string bytes = vek::host::take_memory_file(file, emptied);
        EXPECT_TRUE(emptied);
        return bytes;
    }
    std::string bytes = vek::host::memory_file_contents(file);
    EXPECT_TRUE(vek::host::empty_memory_file(file));
    return bytes;
}

off_t size_of(int file) {
    struct stat status{};
    EXPECT_EQ(::fstat(file, &status), 0);
    return status.st_size;
}

TEST(MemoryFileTest, HoldsWhatWasWrittenSinceItWasEmptied) {
    for (bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "read, then emptied");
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
            EXPECT_EQ(read_and_empty(file, take), expected);
            EXPECT_EQ(vek::host::memory_file_contents(file), "");
        }
        ::close(file);
    }
}

TEST(MemoryFileTest, AnOffsetMovedPastTheEndAddsNothing) {
    for (bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "read, then emptied");
        int file = vek::host::new_memory_file();
        ASSERT_GE(file, 0);
        write_as_writer(file, "written");
        ASSERT_EQ(::lseek(file, off_t{1} << 40, SEEK_CUR), (off_t{1} << 40) + 7);
        EXPECT_EQ(read_and_empty(file, take), "written");
        EXPECT_EQ(vek::host::memory_file_contents(file), "");
        ::close(file);
    }
}

TEST(MemoryFileTest, AFileThatHeldAFloodIsEmptiedToNoBytes) {
    int file = vek::host::new_memory_file();
    ASSERT_GE(file, 0);
    const std::string flood(std::size_t{5} << 20, 'x');
    write_as_writer(file, flood);
    bool emptied = false;
    EXPECT_EQ(vek::host::take_memory_file(file, emptied), flood);
    ASSERT_TRUE(emptied);
    EXPECT_EQ(size_of(file), 0);
    write_as_writer(file, "next");
    EXPECT_EQ(vek::host::memory_file_contents(file), "next");
    ::close(file);
}

} // namespace
