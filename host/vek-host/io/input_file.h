// Opening a file named on the command line to read as it streams, with messages that name the
// option, the path and what was wrong: a file that cannot be opened, a directory.
#pragma once

#include "host/vek-host/io/formula_input.h"

#include <memory>
#include <string>
#include <string_view>

namespace vek::host {

// The file, or standard input for "-", open for reading and decoded as a formula file is;
// `holder` as for DecodedText. Throws InputError "<option>: cannot open <path>: <reason>" or
// "<option>: <path> is a directory, not a file".
std::unique_ptr<FormulaInput> open_input_file(const std::string& path, std::string_view option,
                                              std::string_view holder);

} // namespace vek::host
