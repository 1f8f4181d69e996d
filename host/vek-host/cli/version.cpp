/*
 * Joins the tool's version, the module's path and the module's digest; when no digest can be
 * taken, the reason left by file_sha256 replaces it.
 */
#include "host/vek-host/cli/version.h"

#include "host/vek-host/sys/sha256.h"

#include <optional>

namespace vek::host {

std::string version_text(const std::string& module_path) {
    std::string text = "vek-host " TALVEX_VERSION "\nmodule   " + module_path + "\n";
    std::string failure;
    if (std::optional<std::string> digest = file_sha256(module_path, failure)) {
        return text + "         sha256 " + *digest;
    }
    return text + "         not readable: " + failure;
}

} // namespace vek::host
