// Memory a command cannot have for its work: the system refused it although the memory limit
// allowed it (an rlimit, the control group, or memory that is not there), or the module would
// need more than the limit for the challenge at hand. The tool ends as out of memory, with the
// cause in its message, rather than as bad input.
#pragma once

#include <stdexcept>

namespace vek::host {

class OutOfMemoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
