// The limits that the control groups set on this process, in either hierarchy: the unified one
// (v2) and the v1 hierarchy that holds a given controller. A group's limit binds every process
// below it, so the one that counts is the tightest over the process's own group and every group
// above it that the process can see.
//
// The process's group in a hierarchy comes from /proc/self/cgroup, and where that hierarchy is
// mounted from /proc/self/mountinfo. A mount shows the hierarchy from its root field down, so the
// process's path is taken relative to that root: in a container the mount's root is commonly the
// container's own group and the process's path that same group (or "/" under a cgroup
// namespace), and the limit set on it is then in the mount point's own files. The true root
// group has no limit files in v2 and states "no limit" in v1, so reading the mount point's files
// too is sound on a host as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// The whole text of a small system file (under /proc or /sys); empty when it cannot be read.
std::string system_file_text(const std::string& path);

enum class CgroupVersion { V1, V2 };

// The directory of one group of the process, and the hierarchy whose control files it holds.
struct CgroupGroup {
    std::string directory;
    CgroupVersion version;
};

// The tightest limit that `limit_of` reads from the process's groups that bind it in the v1
// hierarchy of `v1_controller` ("memory", "cpu") and in the unified hierarchy, each hierarchy from
// the process's own group up to its mount's root; none where no group sets one. Every file is
// read under `root`, a prefix of every path: empty on the running system, a directory laid out
// like one in a test. A hierarchy that is not mounted, or whose mounts cannot reach the process's
// group, has no groups.
std::optional<std::uint64_t>
tightest_cgroup_limit(std::string_view root, std::string_view v1_controller,
                      std::optional<std::uint64_t> (*limit_of)(const CgroupGroup& group));

// The single decimal count of a control file's text, a trailing newline allowed; none for
// anything else ("max", "-1", an empty or garbled text, a count beyond 64 bits).
std::optional<std::uint64_t> cgroup_count(std::string_view text) noexcept;

} // namespace vek::host
