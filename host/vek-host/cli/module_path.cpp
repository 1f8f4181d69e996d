#include "host/vek-host/cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {
namespace {

// The directory of the running executable as the system names it (absolute, without "." or ".."
// components); nullopt when the system does not say. Plain system calls: the library's path
// classes would be the only ones a solve touches, and the first use of their code is a cost every
// short solve would pay.
std::optional<std::string> executable_directory() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    path.resize(slash);
    return path;
}

// `relative` (a path of leading ".." components, then names) taken from `directory`, in its
// normal form: each ".." takes the last name off the directory.
std::string from_directory(std::string directory, std::string_view relative) {
    while (relative == ".." || relative.starts_with("../")) {
        directory.resize(std::min(directory.size(), directory.rfind('/')));
        relative.remove_prefix(std::min<std::size_t>(relative.size(), 3));
    }
    while (relative.ends_with('/')) {
        relative.remove_suffix(1);
    }
    return relative.empty() ? directory : directory + "/" + std::string(relative);
}

bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::string default_module_path() {
    std::optional<std::string> directory = executable_directory();
    if (!directory) {
        return "libtalvex.so";
    }
    // In the build tree the module lies beside the executable; in an installed tree, in the
    // library directory.
    std::string beside = *directory + "/libtalvex.so";
    std::string installed =
        from_directory(*directory, TALVEX_MODULE_DIR_FROM_BINDIR) + "/libtalvex.so";
    if (!exists(beside) && exists(installed)) {
        return installed;
    }
    return beside;
}

} // namespace vek::host
