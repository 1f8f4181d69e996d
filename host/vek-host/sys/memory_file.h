// Files in memory, which capture what a process that runs the module writes: they never fill up
// and never wake whoever reads them, who reads them once the writer has finished.
#pragma once

#include <string>

namespace vek::host {

// A new empty memory file, closed on exec; -1 (errno set) when the system gives none.
int new_memory_file() noexcept;

// Everything written to the file, which nothing writes to any more. Throws std::system_error.
std::string memory_file_contents(int file);

// Empties the file and puts its offset, which its writers share, back at 0; false on failure.
bool empty_memory_file(int file) noexcept;

} // namespace vek::host
