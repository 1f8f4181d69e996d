// Opening and reading the files named on the command line, with messages that name the option,
// the path and what was wrong: a file that cannot be opened, a directory, a file larger than the
// memory limit allows to read whole.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace vek::host {

// The file, open for reading; throws InputError "<option>: cannot open <path>: <reason>" or
// "<option>: <path> is a directory, not a file".
std::ifstream open_input_file(const std::string& path, std::string_view option);

// The whole content of the file, within the memory limit; throws InputError.
std::string read_input_file(const std::string& path, std::string_view option);

} // namespace vek::host
