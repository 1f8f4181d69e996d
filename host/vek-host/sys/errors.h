// The errors a command ends with, each told apart by how the tool reports it and which status it
// exits with. Every message names what was wrong and where.
#pragma once

#include <stdexcept>

namespace vek::host {

// An error the tool reports as its message alone, after the tool's name, and ends with the usage
// status: bad input or an output that could not be written.
class UsageStatusError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad input, from the command line or from a file: it is reported as one sentence that names
// what was wrong and where, and the tool exits with the usage status.
class InputError : public UsageStatusError {
public:
    using UsageStatusError::UsageStatusError;
};

// An output of vek-host that could not be created or written; the message names the output and
// the system's reason.
class OutputError : public UsageStatusError {
public:
    using UsageStatusError::UsageStatusError;
};

// Memory a command cannot have for its work: the system refused it although the memory limit
// allowed it (an rlimit, the control group, or memory that is not there), or the module would
// need more than the limit for the challenge at hand. The tool ends as out of memory, with the
// cause in its message, rather than as bad input.
class OutOfMemoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
