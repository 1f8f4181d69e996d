// This process's id, asked of the system once per process: the loops that wait for the module's
// processes ask for it on every turn, and a fork gives the child its own.
#pragma once

#include <sys/types.h>

namespace vek::host {

// getpid(), remembered until the next fork. Not for a signal handler, which may run in a child
// before the fork has let go of the parent's id.
pid_t this_process_id() noexcept;

} // namespace vek::host
