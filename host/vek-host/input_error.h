// Bad input, from the command line or from a file: it is reported as one sentence that names
// what was wrong and where, and the tool exits with the usage status.
#pragma once

#include <stdexcept>

namespace vek::host {

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vek::host
