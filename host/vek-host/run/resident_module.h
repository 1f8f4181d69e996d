// The module loaded once into a process that starts calls, so that no call's process loads it
// again: each call's process is forked from here and starts with the module loaded and its
// globals at their load values. Nothing in this process runs the module (its fuel exhaustion
// would end this process); before each call's process starts, the five metering globals are
// checked against the values they had when the module was loaded.
#pragma once

#include "host/loader/module_loader.h"

#include <optional>
#include <string>

namespace vek::host {

class ResidentModule {
public:
    // Loads the module at `path`; a module that cannot be loaded is kept as its LoadError's
    // message, for each call to report.
    explicit ResidentModule(const std::string& path);

    // The module, its globals as they were loaded; null when it could not be loaded. Throws
    // std::logic_error when a global has moved, which only running the module here could do.
    const LoadedModule* untouched() const;
    // The five globals as the module was loaded.
    const MeteringFigures& at_load() const noexcept { return at_load_; }
    // Why the module could not be loaded; empty when it was.
    const std::string& load_failure() const noexcept { return load_failure_; }

private:
    std::optional<LoadedModule> module_;
    MeteringFigures at_load_;
    std::string load_failure_;
};

// The module of this process, loaded by its first call and kept until the process ends: a
// worker's calls (of batch, sweep or audit) all run the one module its command names, and the
// one call of solve leaves it to the end of the process to unmap, which takes it down with the
// rest of the address space at once where dlclose would unmap it piece by piece first.
const ResidentModule& process_module(const std::string& path);

} // namespace vek::host
