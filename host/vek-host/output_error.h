// An output of vek-host that could not be created or written; the message names the output and
// the system's reason.
#pragma once

#include <stdexcept>

namespace vek::host {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
