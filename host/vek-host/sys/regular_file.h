// A file that the tool is named to read whole, from the command line (a module, records to
// audit) or from a record (the formula a replay reads again), opened only when it is a regular
// file. It is opened without blocking, so that a FIFO with no writer does not hold the tool at
// its opening, and anything but a regular file is refused by its kind before a byte is read: a
// FIFO or a device would be read without end, or wait for a writer that never comes.
#pragma once

#include <string>

namespace vek::host {

struct RegularFile {
    // Open for reading (close-on-exec, blocking again), or -1.
    int descriptor = -1;
    // Why it is not open: the system's reason, or "it is a FIFO, not a regular file" (a
    // directory, a character device, a block device, a socket).
    std::string failure;
    // Whether the file is there, and of another kind.
    bool another_kind = false;
};

// The caller closes the descriptor.
RegularFile open_regular_file(const std::string& path);

} // namespace vek::host
