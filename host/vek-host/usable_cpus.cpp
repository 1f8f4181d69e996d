#include "host/vek-host/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace vek::host {
namespace {

// Where the unified cgroup hierarchy is mounted on every current distribution.
constexpr std::string_view kCgroupRoot = "/sys/fs/cgroup";

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing characters, so "100 200" is no number.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

struct CpuSetRelease {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

// The CPUs of the affinity mask; none when it cannot be read. The set grows until it holds the
// kernel's mask, for machines of more CPUs than the default set has room for.
std::optional<std::size_t> affinity_cpus() {
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        std::unique_ptr<cpu_set_t, CpuSetRelease> set(CPU_ALLOC(size));
        if (!set) {
            return std::nullopt;
        }
        std::size_t bytes = CPU_ALLOC_SIZE(size);
        if (::sched_getaffinity(0, bytes, set.get()) == 0) {
            return static_cast<std::size_t>(CPU_COUNT_S(bytes, set.get()));
        }
        if (errno != EINVAL) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// This process's cgroup v2 path ("0::/path" in /proc/self/cgroup); none without one.
std::optional<std::string> unified_cgroup() {
    std::istringstream lines(file_text("/proc/self/cgroup"));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("0::/")) {
            return line.substr(3);
        }
    }
    return std::nullopt;
}

// The tightest quota of the process's cgroup and those above it.
std::optional<std::size_t> cgroup_quota_cpus() {
    std::optional<std::string> group = unified_cgroup();
    if (!group) {
        return std::nullopt;
    }
    std::optional<std::size_t> tightest;
    while (true) {
        std::string directory = std::string(kCgroupRoot) + (*group == "/" ? "" : *group);
        if (std::optional<std::size_t> limit = cpu_quota_limit(file_text(directory + "/cpu.max"))) {
            tightest = std::min(tightest.value_or(*limit), *limit);
        }
        if (*group == "/") {
            return tightest;
        }
        std::size_t slash = group->rfind('/');
        group->resize(slash == 0 ? 1 : slash);
    }
}

} // namespace

std::optional<std::size_t> cpu_quota_limit(std::string_view cpu_max) {
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
        cpu_max.remove_suffix(1);
    }
    std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> quota = decimal(cpu_max.substr(0, space));
    std::optional<std::uint64_t> period = decimal(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0 || *quota == 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*quota / *period + (*quota % *period != 0 ? 1 : 0));
}

std::size_t usable_cpu_count() {
    std::size_t cpus = affinity_cpus().value_or(std::thread::hardware_concurrency());
    if (std::optional<std::size_t> quota = cgroup_quota_cpus()) {
        cpus = std::min(cpus, *quota);
    }
    return std::max<std::size_t>(cpus, 1);
}

} // namespace vek::host
