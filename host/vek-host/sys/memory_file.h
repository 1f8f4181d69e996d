// Files in memory, which capture what a process that runs the module writes: they never fill up
// and never wake whoever reads them, who reads them once the writer has finished. What a writer
// wrote lies before the offset its writes share with the reader, from 0; emptying a file puts that
// offset back at 0, and the next writer writes over the pages the file keeps rather than have
// them given back and taken anew.
#pragma once

#include <string>

namespace vek::host {

// A new empty memory file, closed on exec; -1 (errno set) when the system gives none.
int new_memory_file() noexcept;

// Everything written to the file since it was new or emptied, which nothing writes to any more.
// Throws std::system_error.
std::string memory_file_contents(int file);

// Empties the file for its next writer: its offset, which its writers share, back at 0, and its
// size too once it holds more than a call's report of the largest challenges; false on failure.
bool empty_memory_file(int file) noexcept;

// memory_file_contents, and the file then emptied as empty_memory_file empties it, with the offset
// read once for both; `emptied` is false when it could not be. Throws std::system_error.
std::string take_memory_file(int file, bool& emptied);

} // namespace vek::host
