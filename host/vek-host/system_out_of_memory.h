// Memory the system refused to the tool's own work although the memory limit allowed it (an
// rlimit, the control group, or memory that is not there): the tool ends as out of memory, with
// the cause in its message, rather than as bad input.
#pragma once

#include <stdexcept>

namespace vek::host {

class SystemOutOfMemory : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
