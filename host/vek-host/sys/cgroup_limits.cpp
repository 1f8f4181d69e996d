#include "host/vek-host/sys/cgroup_limits.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vek::host {
namespace {

// Where the unified hierarchy is mounted on every current distribution.
constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";

} // namespace

std::string system_file_text(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::optional<std::string_view> unified_cgroup_path(std::string_view cgroup) noexcept {
    constexpr std::string_view kUnified = "0::";
    std::size_t at = cgroup.starts_with(kUnified) ? 0 : cgroup.find("\n0::");
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = cgroup.substr(at == 0 ? kUnified.size() : at + 1 + kUnified.size());
    return rest.substr(0, rest.find('\n'));
}

std::optional<std::uint64_t>
tightest_cgroup_limit(std::string_view control_file,
                      std::optional<std::uint64_t> (*limit_of)(std::string_view text)) {
    std::string cgroup = system_file_text("/proc/self/cgroup");
    std::optional<std::string_view> path = unified_cgroup_path(cgroup);
    if (!path) {
        return std::nullopt;
    }
    // The root group sets no limits: the walk ends below it.
    std::optional<std::uint64_t> tightest;
    for (std::string group(*path); !group.empty() && group != "/"; group.erase(group.rfind('/'))) {
        std::string file = std::string(kCgroupRoot) + group + "/" + std::string(control_file);
        if (std::optional<std::uint64_t> limit = limit_of(system_file_text(file))) {
            tightest = std::min(tightest.value_or(*limit), *limit);
        }
    }
    return tightest;
}

} // namespace vek::host
