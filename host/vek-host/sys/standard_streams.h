// Standard output is where solve, verify and batch put their result; a result that could not be
// written must not pass for a success. Two guards: a standard stream the tool was started
// without is occupied at once (so that no pipe or file the tool opens takes its number, and
// output meant for it fails as on a closed stream), and the output is flushed and checked before
// the tool exits.
#pragma once

namespace vek::host {

// Descriptors 0, 1 and 2 that are closed get /dev/null opened the wrong way round on them
// (standard output and standard error for reading only): writes fail with EBADF, as on the
// closed descriptor.
void occupy_closed_standard_streams() noexcept;

// Flushes standard output; throws OutputError naming the system's reason when anything written
// to it was lost.
void finish_standard_output();

} // namespace vek::host
