#include "host/vek-host/io/input_file.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vek::host {
namespace {

[[noreturn]] void fail(std::string_view option, const std::string& what) {
    throw InputError(std::string(option) + ": " + what);
}

} // namespace

std::ifstream open_input_file(const std::string& path, std::string_view option) {
    struct stat status{};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        fail(option, path + " is a directory, not a file");
    }
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        fail(option, "cannot open " + path + ": " + std::strerror(errno));
    }
    return input;
}

std::string read_input_file(const std::string& path, std::string_view option) {
    std::ifstream input = open_input_file(path, option);
    std::string content;
    char buffer[1 << 16];
    while (input.read(buffer, sizeof buffer) || input.gcount() > 0) {
        std::uint64_t size = content.size() + static_cast<std::uint64_t>(input.gcount());
        check_memory_limit(std::string(option) + ": reading " + path, size);
        content.append(buffer, static_cast<std::size_t>(input.gcount()));
    }
    if (input.bad()) {
        fail(option, "cannot read " + path + ": " + std::strerror(errno));
    }
    return content;
}

} // namespace vek::host
