// What memory the system lets this process have, from every source that can refuse it: the
// physical memory, what the kernel counts as available now, the memory.max of the control group
// the process runs in (and of every group above it), and the address-space and data-segment
// rlimits. The tightest of them is the most a process can count on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

// The tightest of the bounds the system sets; nullopt when none of them can be read.
std::optional<std::uint64_t> system_memory_bound() noexcept;

// The "MemAvailable:" figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> meminfo_available(std::string_view meminfo) noexcept;

// A memory.max text: its byte count, nullopt for "max" (no limit) and anything unreadable.
std::optional<std::uint64_t> cgroup_memory_max(std::string_view text) noexcept;

} // namespace vek::host
