// A process the tool starts (a batch worker, a module's process) ends with its parent, however
// the parent ends (a signal, say): a process whose parent has gone would go on drawing
// challenges or running the module for nobody. The kernel sends SIGKILL when the parent dies;
// a parent that died before the request was made is caught by comparing the parent's id. Nor
// does the child hold what is only the parent's (the sweep output and its lock).
#pragma once

#include "host/vek-host/sys/parent_only_descriptors.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vek::host {

// Called first thing in the child of `parent`; ends the child at once if the parent has gone.
inline void end_with_parent(pid_t parent) noexcept {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
        _exit(1);
    }
    close_parent_only_descriptors();
}

} // namespace vek::host
