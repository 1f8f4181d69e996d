/*
 * Each function ties one flag to a bool of the caller's, which must outlive parsing and keeps its
 * initial value when the flag is absent, so the command's own default decides.
 */
#include "host/vek-host/cli/process_flags.h"

namespace vek::host {

void add_fresh_process_option(CLI::App& command, bool& fresh) {
    command.add_flag("--fresh-process", fresh,
                     "Run each call in a process of its own, rather than one after another in a "
                     "process proven to give the same figures");
}

void add_reuse_processes_option(CLI::App& command, bool& reuse) {
    command.add_flag("--reuse-processes", reuse,
                     "Replay the calls one after another in a process, once the module is proven "
                     "to give the same figures that way, rather than each in a process of its own");
}

} // namespace vek::host
