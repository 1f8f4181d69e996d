// The memory limit and the CPU quota that the control groups set, read from a scratch directory
// laid out as a system's /proc and cgroup mounts: v1, v2 and both, nested groups, mounts that
// show only part of a hierarchy, and files missing or garbled.
#include "host/vek-host/sys/system_memory.h"
#include "host/vek-host/sys/usable_cpus.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Expected memory figures are multiples of this, so 512 * kMebibyte stands for the 536870912 that
// a limit file states in bytes.
constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;

// A host of the hybrid layout: v1 controllers each mounted on their own, v2 beside them.
constexpr const char* kHybridMounts =
    "36 27 0:32 / /sys/fs/cgroup ro,nosuid shared:9 - tmpfs tmpfs ro,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpuset rw,nosuid shared:10 - cgroup cgroup rw,cpuset\n"
    "38 36 0:34 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid shared:11 - cgroup cgroup rw,cpu,cpuacct\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,nosuid shared:14 - cgroup2 cgroup2 rw,nsdelegate\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,nosuid shared:13 - cgroup cgroup rw,memory";
// The v1 lines put the process in /slurm/uid_0/job_12, while the v2 line, the one that starts with
// 0::, puts it in /user.slice. A v2 limit therefore has to be looked up under a different path
// from the v1 limits of the same process.
constexpr const char* kJobGroups = "12:cpuset:/slurm/uid_0/job_12\n"
                                   "4:memory:/slurm/uid_0/job_12\n"
                                   "3:cpu,cpuacct:/slurm/uid_0/job_12\n"
                                   "1:name=systemd:/user.slice\n"
                                   "0::/user.slice";
// Each of these paths is the controller's mount point, then the group's path, then the file name.
// They carry no leading slash, because ScratchRoot appends them to its own directory and an
// absolute path would replace it.
constexpr const char* kMemoryJob = "sys/fs/cgroup/memory/slurm/uid_0/job_12/memory.limit_in_bytes";
constexpr const char* kMemoryUser = "sys/fs/cgroup/memory/slurm/uid_0/memory.limit_in_bytes";
constexpr const char* kMemorySlurm = "sys/fs/cgroup/memory/slurm/memory.limit_in_bytes";
// Stops in the middle of the file name, so that with_quota can finish it as cpu.cfs_quota_us and
// cpu.cfs_period_us.
constexpr const char* kCpuJob = "sys/fs/cgroup/cpu,cpuacct/slurm/uid_0/job_12/cpu.cfs_";
constexpr const char* kCpuUser = "sys/fs/cgroup/cpu,cpuacct/slurm/uid_0/cpu.cfs_";
// Ends in a slash, since the cases append memory.max or cpu.max directly.
constexpr const char* kUnifiedUser = "sys/fs/cgroup/unified/user.slice/";
// v1 states "no limit" as 2^63-1 rounded down to whole pages: 4 KiB and 64 KiB ones here.
constexpr const char* kNoLimit4K = "9223372036854771712\n";
// This is 2^63 - 65536, where the 4 KiB form is 2^63 - 4096. Both have to read as no limit, so
// comparing with one exact value would not be enough.
constexpr const char* kNoLimit64K = "9223372036854710272\n";

// One scratch system and the two answers expected from it. An empty optional means that no limit
// applies, which differs from a limit of 0.
struct Layout {
    const char* name;
    // Pairs of a path relative to the scratch root and the text of that file.
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::uint64_t> memory;
    // Whole CPUs, the quota divided by the period and rounded up: 150000 over 100000 is 1.5 and
    // expects 2, and 50000 over 100000 expects 1.
    std::optional<std::uint64_t> cpus;
};

// Adds the mount table and group list of the hybrid host, so that a case lists only its limit
// files. A case with a mountinfo of its own must not go through here: files are written in order,
// and the later one of the same name would replace the earlier.
std::vector<std::pair<std::string, std::string>>
hybrid(std::vector<std::pair<std::string, std::string>> files) {
    files.emplace_back("proc/self/mountinfo", kHybridMounts);
    files.emplace_back("proc/self/cgroup", kJobGroups);
    return files;
}

// Gives both files that a v1 quota needs. A case that wants the quota without its period has to
// spell out the single file by hand, as the one with missing files does.
std::vector<std::pair<std::string, std::string>> with_quota(std::string prefix, std::string quota,
                                                            std::string period) {
    return {{prefix + "quota_us", std::move(quota)}, {prefix + "period_us", std::move(period)}};
}

// Flattens the lists into one, because the pairs from with_quota cannot be spliced into a braced
// list of files.
std::vector<std::pair<std::string, std::string>>
joined(std::vector<std::vector<std::pair<std::string, std::string>>> parts) {
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& part : parts) {
        files.insert(files.end(), part.begin(), part.end());
    }
    return files;
}

// Many cases plant a figure that a wrong lookup would return. In the first, the cpuset directory
// holds a quota of one CPU, so an answer of 1 instead of 2 means that "cpuset" was taken for
// "cpu". In the nested case the job allows 1073741824 bytes and three CPUs, but its parent allows
// 536870912 bytes and half a CPU, which gives 512 MiB and 1. In the garbage case "lots", "12abc"
// and "-1" are passed over and the 2147483648 further up counts, while a period of "1e5" makes its
// quota void.
std::vector<Layout> layouts() {
    // The later cases turn on the mount's root, the fourth field of a mountinfo line. With root
    // /docker/abc and group /docker/abc, the limit lies directly in the mount point. Root
    // /slurm/uid is no parent of /slurm/uid_0, so prefixes must end at a path component; the
    // 1048576 files catch a reader that cuts the string instead. Where several mounts show the
    // group, the one rooted at / also reaches /slurm, whose 805306368 bytes give the 768 MiB
    // expected.
    return {
        {"v1 only, the cpu controller beside cpuacct and not cpuset's",
         hybrid(joined({{{kMemoryJob, "1073741824\n"}},
                        with_quota(kCpuJob, "200000\n", "100000\n"),
                        with_quota("sys/fs/cgroup/cpuset/slurm/uid_0/job_12/cpu.cfs_", "100000\n",
                                   "100000\n")})),
         1024 * kMebibyte, 2},
        {"v2 only, a parent's quota",
         {{"proc/self/mountinfo", "25 1 0:22 / /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw\n"},
          {"proc/self/cgroup", "0::/user.slice/job.scope\n"},
          {"sys/fs/cgroup/user.slice/job.scope/memory.max", "536870912\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
          {"sys/fs/cgroup/user.slice/cpu.max", "150000 100000\n"}},
         512 * kMebibyte,
         2},
        {"both, the tightest of each",
         hybrid(joined({{{kMemoryJob, "1073741824\n"},
                         {std::string(kUnifiedUser) + "memory.max", "2147483648\n"},
                         {std::string(kUnifiedUser) + "cpu.max", "200000 100000\n"}},
                        with_quota(kCpuJob, "400000\n", "100000\n")})),
         1024 * kMebibyte, 2},
        {"v1 unlimited and a quota of -1",
         hybrid(joined({{{kMemoryJob, kNoLimit4K},
                         {kMemoryUser, kNoLimit64K},
                         {"sys/fs/cgroup/memory/memory.limit_in_bytes", kNoLimit4K}},
                        with_quota(kCpuJob, "-1\n", "100000\n")})),
         std::nullopt, std::nullopt},
        {"nested, a parent tighter",
         hybrid(joined({{{kMemoryJob, "1073741824\n"},
                         {kMemoryUser, "536870912\n"},
                         {kMemorySlurm, kNoLimit4K}},
                        with_quota(kCpuJob, "300000\n", "100000\n"),
                        with_quota(kCpuUser, "50000\n", "100000\n")})),
         512 * kMebibyte, 1},
        {"missing files, a parent's limits",
         hybrid(joined({{{kMemorySlurm, "3221225472\n"}, {std::string(kCpuJob) + "quota_us", "1"}},
                        with_quota(kCpuUser, "200000\n", "100000\n")})),
         3072 * kMebibyte, 2},
        {"a limit file that cannot be read (a directory), a parent's limit",
         hybrid({{std::string(kMemoryJob) + "/entry", "1048576\n"}, {kMemoryUser, "536870912\n"}}),
         512 * kMebibyte, std::nullopt},
        {"garbage, a parent's limit",
         hybrid(joined({{{kMemoryJob, "lots\n"},
                         {kMemoryUser, "12abc\n"},
                         {kMemorySlurm, "2147483648\n"},
                         {std::string(kUnifiedUser) + "memory.max", "-1\n"}},
                        with_quota(kCpuJob, "x\n", "100000\n"),
                        with_quota(kCpuUser, "100000\n", "1e5\n")})),
         2048 * kMebibyte, std::nullopt},
        {"containers: the mount's root is the group, or the group is the namespace's root",
         {{"proc/self/mountinfo",
           "90 80 0:36 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n"
           "91 80 0:34 / /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n"},
          {"proc/self/cgroup", "4:memory:/docker/abc\n3:cpu,cpuacct:/\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "268435456\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         256 * kMebibyte,
         1},
        {"mounted elsewhere, an escaped space in the mount point",
         {{"proc/self/mountinfo", "70 1 0:36 / /run/cg/mem\\040x rw - cgroup cgroup rw,memory\n"},
          {"proc/self/cgroup", "4:memory:/job\n"},
          {"run/cg/mem x/job/memory.limit_in_bytes", "134217728\n"},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1048576\n"}},
         128 * kMebibyte,
         std::nullopt},
        {"the mount that shows the most groups",
         {{"proc/self/mountinfo",
           "50 1 0:36 /slurm/uid_0 /mnt/uid0 rw - cgroup cgroup rw,memory\n"
           "51 1 0:36 /other /mnt/other rw - cgroup cgroup rw,memory\n"
           "40 1 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
          {"proc/self/cgroup", kJobGroups},
          {"mnt/uid0/job_12/memory.limit_in_bytes", "1073741824\n"},
          {"mnt/other/memory.limit_in_bytes", "1048576\n"},
          {kMemoryJob, "1073741824\n"},
          {kMemorySlurm, "805306368\n"}},
         768 * kMebibyte,
         std::nullopt},
        {"mounts that do not show the group",
         {{"proc/self/mountinfo",
           "50 1 0:36 /slurm/uid /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
           "51 1 0:34 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
          {"proc/self/cgroup", "4:memory:/slurm/uid_0\n3:cpu:/../job\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "1048576\n"},
          {"sys/fs/cgroup/memory/_0/memory.limit_in_bytes", "1048576\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         std::nullopt,
         std::nullopt},
        {"nothing to read", {}, std::nullopt, std::nullopt},
    };
}

// A scratch directory holding `files`, removed with it.
class ScratchRoot {
public:
    explicit ScratchRoot(const std::vector<std::pair<std::string, std::string>>& files) {
        std::string pattern = testing::TempDir() + "cgroup_root_XXXXXX";
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        // Taken only after mkdtemp has replaced the X's in the pattern with the name of the
        // directory it made.
        path_ = pattern;
        for (const auto& [name, text] : files) {
            std::filesystem::path file = path_ / name;
            // Makes every missing parent. This is also how the case with an unreadable limit gets
            // its directory: a file named "entry" below the limit file's path turns that path into
            // a directory.
            std::filesystem::create_directories(file.parent_path());
            // The temporary stream is closed at the end of the statement, so the text is written
            // out before the limits are read.
            std::ofstream(file) << text;
        }
    }
    // A copy would remove the same directory a second time, and while the first object might still
    // need it.
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    ~ScratchRoot() { std::filesystem::remove_all(path_); }

    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Each layout gets a directory of its own, removed at the end of its turn, so no file of one case
// can set a limit in the next. The checks do not stop the loop, and the layout's name in the
// message tells which case failed.
TEST(CgroupLimitsTest, TheTightestLimitOfEveryGroupAboveTheProcess) {
    for (const Layout& layout : layouts()) {
        ScratchRoot root(layout.files);
        EXPECT_EQ(vek::host::cgroup_memory_limit(root.path()), layout.memory) << layout.name;
        EXPECT_EQ(vek::host::cgroup_cpu_limit(root.path()), layout.cpus) << layout.name;
    }
}

} // namespace
