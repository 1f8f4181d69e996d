// What memory the system lets this process have, from every source that can refuse it: the
// physical memory, what the kernel counts as available now, the memory limit of the control group
// the process runs in and of every group above it (v2's memory.max, v1's memory.limit_in_bytes),
// and the address-space and data-segment rlimits. The tightest of them is the most a process can
// count on; a group limit beyond the physical memory thus binds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek::host {

// The tightest of the bounds the system sets; nullopt when none of them can be read.
std::optional<std::uint64_t> system_memory_bound() noexcept;

// The "MemAvailable:" figure of a /proc/meminfo text, in bytes.
std::optional<std::uint64_t> meminfo_available(std::string_view meminfo) noexcept;

// A memory.max text (v2): its byte count, nullopt for "max" (no limit) and anything unreadable.
std::optional<std::uint64_t> cgroup_memory_max(std::string_view text) noexcept;

// A memory.limit_in_bytes text (v1): its byte count, nullopt for the kernel's "no limit" and
// anything unreadable. v1 has no word for no limit: it states the largest multiple of its page
// size not above 2^63-1, so any count within the largest page size (256 KiB) of 2^63 is none.
std::optional<std::uint64_t> cgroup_memory_limit_in_bytes(std::string_view text) noexcept;

// The tightest memory limit of the process's groups in either hierarchy, every file read under
// `root` (as tightest_cgroup_limit reads them); none where no group sets one.
std::optional<std::uint64_t> cgroup_memory_limit(std::string_view root);

} // namespace vek::host
