#include "host/vek-host/commands.h"

#include <filesystem>

namespace vek::host {

std::string default_module_path() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "libtalvex.so";
    }
    // In the build tree the module lies beside the executable; in an installed tree, in the
    // library directory.
    std::filesystem::path beside = executable.parent_path() / "libtalvex.so";
    std::filesystem::path installed =
        executable.parent_path() / TALVEX_MODULE_DIR_FROM_BINDIR / "libtalvex.so";
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) {
        return installed.lexically_normal().string();
    }
    return beside.string();
}

} // namespace vek::host
