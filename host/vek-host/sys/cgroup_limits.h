// The limits that the control groups (the unified, v2 hierarchy) set on this process: a group's
// limit binds every process below it, so the one that counts is the tightest over the process's
// own group and every group above it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// The whole text of a small system file (under /proc or /sys); empty when it cannot be read.
std::string system_file_text(const std::string& path);

// The group path of a /proc/self/cgroup text in the unified hierarchy (the "0::" line).
std::optional<std::string_view> unified_cgroup_path(std::string_view cgroup) noexcept;

// The tightest limit that `limit_of` reads from the control file `control_file` ("memory.max",
// "cpu.max") of the process's group and of every group above it; none where no group sets one.
std::optional<std::uint64_t>
tightest_cgroup_limit(std::string_view control_file,
                      std::optional<std::uint64_t> (*limit_of)(std::string_view text));

} // namespace vek::host
