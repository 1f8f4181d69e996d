// How many CPUs this process may use: the CPUs of its affinity mask, bounded by the CPU quota of
// its cgroup (v2) and of every cgroup above it where one is set. A container or a scheduler's
// allocation commonly grants fewer CPUs than the machine has, and a worker per machine CPU
// would then only compete for the few it may run on.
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

} // namespace vek::host
