/*
 * Opens the file an option names as a FormulaInput, after refusing a directory.
 */
#include "host/vek-host/io/input_file.h"

#include "host/vek-host/sys/errors.h"

#include <sys/stat.h>

namespace vek::host {

std::unique_ptr<FormulaInput> open_input_file(const std::string& path, std::string_view option,
                                              std::string_view holder) {
    struct stat status{};
    // A failed stat passes on to FormulaInput, whose own open reports the reason.
    if (path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw InputError(std::string(option) + ": " + path + " is a directory, not a file");
    }
    return std::make_unique<FormulaInput>(path, option, kUnboundedInput, holder);
}

} // namespace vek::host
