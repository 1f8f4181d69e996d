#include "host/vek-host/sys/cgroup_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

namespace vek::host {
namespace {

// Where a hierarchy is mounted, as a mountinfo line gives it: the group shown at the mount point
// and the mount point itself, both unescaped.
struct CgroupMount {
    std::string group_root;
    std::string mount_point;
};

// The next line of `text`, taken off its front.
std::string_view take_line(std::string_view& text) noexcept {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// The next field of `text` up to `separator`, taken off its front.
std::string_view take_field(std::string_view& text, char separator) noexcept {
    std::size_t end = text.find(separator);
    std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return field;
}

bool lists_item(std::string_view list, std::string_view item) noexcept {
    while (!list.empty()) {
        if (take_field(list, ',') == item) {
            return true;
        }
    }
    return false;
}

// The process's group path in a /proc/self/cgroup text ("ID:CONTROLLERS:PATH" lines): in the v1
// hierarchy whose controller list names `controller`, or for an empty `controller` in the
// unified hierarchy, whose line lists no controller.
std::optional<std::string_view> process_group_path(std::string_view cgroup,
                                                   std::string_view controller) noexcept {
    while (!cgroup.empty()) {
        std::string_view line = take_line(cgroup);
        std::size_t first = line.find(':');
        std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        if (controller.empty() ? controllers.empty() : lists_item(controllers, controller)) {
            return line.substr(second + 1);
        }
    }
    return std::nullopt;
}

// A mountinfo path, whose space, tab, newline and backslash are written as "\ooo".
std::string unescaped(std::string_view field) {
    std::string path;
    for (std::size_t at = 0; at < field.size(); ++at) {
        std::string_view code = field.substr(at + 1, 3);
        if (field[at] == '\\' && code.size() == 3 &&
            std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '7'; })) {
            path.push_back(
                static_cast<char>((code[0] - '0') * 64 + (code[1] - '0') * 8 + (code[2] - '0')));
            at += 3;
        } else {
            path.push_back(field[at]);
        }
    }
    return path;
}

// The mounts of a hierarchy in a /proc/self/mountinfo text, whose lines read "ID PARENT DEV ROOT
// POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS": a v1 hierarchy is a "cgroup" mount
// with `controller` among its super options, the unified one (an empty `controller`) the
// "cgroup2" mount.
std::vector<CgroupMount> hierarchy_mounts(std::string_view mountinfo, std::string_view controller) {
    std::vector<CgroupMount> mounts;
    while (!mountinfo.empty()) {
        std::string_view line = take_line(mountinfo);
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            fields.push_back(take_field(line, ' '));
        }
        auto dash = std::find(fields.begin(), fields.end(), "-");
        if (dash - fields.begin() < 6 || fields.end() - dash < 4) {
            continue;
        }
        std::string_view type = dash[1];
        std::string_view super_options = dash[3];
        if (controller.empty() ? type == "cgroup2"
                               : type == "cgroup" && lists_item(super_options, controller)) {
            mounts.push_back({unescaped(fields[3]), unescaped(fields[4])});
        }
    }
    return mounts;
}

// `path` relative to a mount's group root: "" for that group itself, "/a/b" below it; none
// when the path lies outside what the mount shows or climbs with "..".
std::optional<std::string_view> relative_path(std::string_view path,
                                              std::string_view group_root) noexcept {
    while (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    while (group_root.ends_with('/')) {
        group_root.remove_suffix(1);
    }
    if (!path.starts_with(group_root)) {
        return std::nullopt;
    }
    std::string_view relative = path.substr(group_root.size());
    if (!relative.empty() && relative.front() != '/') {
        return std::nullopt;
    }
    for (std::string_view rest = relative; !rest.empty();) {
        if (take_field(rest, '/') == "..") {
            return std::nullopt;
        }
    }
    return relative;
}

// The directories of the process's group and of every group above it that one hierarchy's
// mounts show, through the mount that shows the most of them.
void add_hierarchy_groups(std::string_view root, std::string_view cgroup,
                          std::string_view mountinfo, std::string_view controller,
                          CgroupVersion version, std::vector<CgroupGroup>& groups) {
    std::optional<std::string_view> path = process_group_path(cgroup, controller);
    if (!path) {
        return;
    }
    std::vector<CgroupMount> mounts = hierarchy_mounts(mountinfo, controller);
    const CgroupMount* widest = nullptr;
    std::string_view relative;
    for (const CgroupMount& mount : mounts) {
        std::optional<std::string_view> below = relative_path(*path, mount.group_root);
        if (below && (!widest || mount.group_root.size() < widest->group_root.size())) {
            widest = &mount;
            relative = *below;
        }
    }
    if (!widest) {
        return;
    }
    std::string mount_directory = std::string(root) + widest->mount_point;
    for (std::string_view group = relative;; group = group.substr(0, group.rfind('/'))) {
        groups.push_back({mount_directory + std::string(group), version});
        if (group.empty()) {
            return;
        }
    }
}

std::vector<CgroupGroup> cgroup_groups(std::string_view root, std::string_view v1_controller) {
    std::string cgroup = system_file_text(std::string(root) + "/proc/self/cgroup");
    std::string mountinfo = system_file_text(std::string(root) + "/proc/self/mountinfo");
    std::vector<CgroupGroup> groups;
    add_hierarchy_groups(root, cgroup, mountinfo, v1_controller, CgroupVersion::V1, groups);
    add_hierarchy_groups(root, cgroup, mountinfo, "", CgroupVersion::V2, groups);
    return groups;
}

} // namespace

// Read with the system's calls rather than a file stream: every process of the tool reads
// several of these files as it starts, and a stream's buffer, locale and copying cost more than
// the reading itself. A text cut short by a read error is no text: a count read from part of it
// would be another count.
std::string system_file_text(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    std::array<char, 4096> buffer;
    while (true) {
        ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count < 0) {
                text.clear();
            }
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

std::optional<std::uint64_t>
tightest_cgroup_limit(std::string_view root, std::string_view v1_controller,
                      std::optional<std::uint64_t> (*limit_of)(const CgroupGroup& group)) {
    std::optional<std::uint64_t> tightest;
    for (const CgroupGroup& group : cgroup_groups(root, v1_controller)) {
        if (std::optional<std::uint64_t> limit = limit_of(group)) {
            tightest = std::min(tightest.value_or(*limit), *limit);
        }
    }
    return tightest;
}

std::optional<std::uint64_t> cgroup_count(std::string_view text) noexcept {
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    std::uint64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return count;
}

} // namespace vek::host
