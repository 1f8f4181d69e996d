// How many CPUs this process may use: the CPUs of its affinity mask, bounded by the CPU quota of
// its cgroup and of every cgroup above it where one is set (v2's cpu.max, v1's cpu.cfs_quota_us
// over cpu.cfs_period_us). A container or a scheduler's allocation commonly grants fewer CPUs
// than the machine has, and a worker per machine CPU would then only compete for the few it may
// run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

// At least 1.
std::size_t usable_cpu_count();

// The CPUs of the affinity mask alone; none when it cannot be read.
std::optional<std::size_t> affinity_cpu_count();

// The CPUs a cgroup v2 "cpu.max" text ("QUOTA PERIOD", or "max PERIOD" for no limit) allows,
// rounded up; none for no limit or a text of another form.
std::optional<std::uint64_t> cpu_quota_limit(std::string_view cpu_max);

// The CPUs a cgroup v1 pair of cpu.cfs_quota_us and cpu.cfs_period_us texts allows, rounded up;
// none for a quota of -1 (no limit) or a text of another form.
std::optional<std::uint64_t> cfs_quota_limit(std::string_view quota, std::string_view period);

// The tightest CPU quota of the process's groups in either hierarchy, every file read under
// `root` (as tightest_cgroup_limit reads them); none where no group sets one.
std::optional<std::uint64_t> cgroup_cpu_limit(std::string_view root);

} // namespace vek::host
