#include "host/vek-host/commands.h"

#include <filesystem>

namespace vek::host {

std::string default_module_path() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return "libtalvex.so";
    }
    return (executable.parent_path() / "libtalvex.so").string();
}

} // namespace vek::host
