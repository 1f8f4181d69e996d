/*
 * Counts the CPUs of the affinity mask and lowers that count to the tightest cgroup quota. Quota
 * texts of both cgroup versions are parsed into a quota and a period and meet in quota_cpus, which
 * turns them into whole CPUs. A source that gives no figure drops out and does not limit the
 * result.
 */
#include "host/vek-host/sys/usable_cpus.h"

#include "host/vek-host/sys/cgroup_limits.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <thread>

namespace vek::host {
namespace {

std::optional<std::uint64_t> quota_cpus(std::optional<std::uint64_t> quota,
                                        std::optional<std::uint64_t> period) noexcept {
    if (!quota || !period || *period == 0 || *quota == 0) {
        return std::nullopt;
    }
    // Rounded up so that a part of a CPU still counts: 150000 over 100000 gives 2, and 50000 over
    // 100000 gives 1. The remainder test avoids the overflow that adding period - 1 to the quota
    // could cause.
    return *quota / *period + (*quota % *period != 0 ? 1 : 0);
}

std::optional<std::uint64_t> group_cpu_limit(const CgroupGroup& group) {
    if (group.version == CgroupVersion::V2) {
        return cpu_quota_limit(system_file_text(group.directory + "/cpu.max"));
    }
    return cfs_quota_limit(system_file_text(group.directory + "/cpu.cfs_quota_us"),
                           system_file_text(group.directory + "/cpu.cfs_period_us"));
}

// CPU_ALLOC memory has to be returned with CPU_FREE, so unique_ptr needs its own deleter.
struct CpuSetRelease {
    void operator()(cpu_set_t* set) const noexcept { CPU_FREE(set); }
};

} // namespace

// The set grows until it holds the kernel's mask, for machines of more CPUs than the default set
// has room for.
std::optional<std::size_t> affinity_cpu_count() {
    for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
        std::unique_ptr<cpu_set_t, CpuSetRelease> set(CPU_ALLOC(size));
        if (!set) {
            return std::nullopt;
        }
        std::size_t bytes = CPU_ALLOC_SIZE(size);
        if (::sched_getaffinity(0, bytes, set.get()) == 0) {
            return static_cast<std::size_t>(CPU_COUNT_S(bytes, set.get()));
        }
        // EINVAL is how the kernel reports a set too small for its mask, so only that error is
        // worth a larger try.
        if (errno != EINVAL) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> cpu_quota_limit(std::string_view cpu_max) {
    // The file's text ends in a newline, which would otherwise stay attached to the period.
    while (!cpu_max.empty() && (cpu_max.back() == '\n' || cpu_max.back() == ' ')) {
        cpu_max.remove_suffix(1);
    }
    std::size_t space = cpu_max.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    return quota_cpus(cgroup_count(cpu_max.substr(0, space)),
                      cgroup_count(cpu_max.substr(space + 1)));
}

std::optional<std::uint64_t> cfs_quota_limit(std::string_view quota, std::string_view period) {
    return quota_cpus(cgroup_count(quota), cgroup_count(period));
}

std::optional<std::uint64_t> cgroup_cpu_limit(std::string_view root) {
    return tightest_cgroup_limit(root, "cpu", group_cpu_limit);
}

std::size_t usable_cpu_count() {
    std::size_t cpus = affinity_cpu_count().value_or(std::thread::hardware_concurrency());
    if (std::optional<std::uint64_t> quota = cgroup_cpu_limit("")) {
        // Compared in 64 bits, so a huge quota is not cut short first; the result never exceeds
        // `cpus`, so casting it back loses nothing.
        cpus = static_cast<std::size_t>(std::min<std::uint64_t>(cpus, *quota));
    }
    // hardware_concurrency may return 0 when it cannot tell.
    return std::max<std::size_t>(cpus, 1);
}

} // namespace vek::host
