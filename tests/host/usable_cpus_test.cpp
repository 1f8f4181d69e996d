// The CPU quota a cgroup grants (v2 cpu.max, v1 cfs quota over period), and the count the tool
// takes as its default.
#include "host/vek-host/sys/usable_cpus.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

using vek::host::cpu_quota_limit;

// Quota texts are turned into a CPU count by pure functions, so the cases need no cgroup; only the
// last test asks the running system. A fraction of a CPU counts as a whole one: 150000 over 100000
// is 1.5 and gives 2. Malformed, zero or negative input gives no limit rather than an error.
TEST(UsableCpusTest, TheQuotaIsRoundedUpAndMaxIsNoLimit) {
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2},      {"150000 100000", 2},
        {"50000 100000\n", 1},          {"100000 100000\n", 1},      {"", std::nullopt},
        {"100000\n", std::nullopt},     {"x 100000", std::nullopt},  {"100000 0", std::nullopt},
        {"0 100000", std::nullopt},     {"-1 100000", std::nullopt},
    };
    for (const auto& [text, cpus] : cases) {
        EXPECT_EQ(cpu_quota_limit(text), cpus) << text;
    }
}

TEST(UsableCpusTest, TheV1QuotaIsOverItsPeriodAndMinusOneIsNoLimit) {
    // 150001 over 50000 is just above 3 and gives 4. A final line feed is accepted, but a space
    // before it makes the quota unreadable.
    const std::tuple<std::string_view, std::string_view, std::optional<std::size_t>> cases[] = {
        {"200000\n", "100000\n", 2},       {"150001\n", "50000\n", 4},
        {"50000\n", "100000\n", 1},        {"-1\n", "100000\n", std::nullopt},
        {"100000\n", "0\n", std::nullopt}, {"100000\n", "", std::nullopt},
        {"", "100000\n", std::nullopt},    {"100000 \n", "100000\n", std::nullopt},
    };
    for (const auto& [quota, period, cpus] : cases) {
        EXPECT_EQ(vek::host::cfs_quota_limit(quota, period), cpus) << quota << " / " << period;
    }
}

TEST(UsableCpusTest, TheCountStaysWithinTheAffinityMask) {
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    // The exact count depends on the machine, so only its bounds are checked: at least one, and no
    // more than the mask of the calling thread (pid 0).
    std::size_t usable = vek::host::usable_cpu_count();
    EXPECT_GE(usable, 1u);
    EXPECT_LE(usable, static_cast<std::size_t>(CPU_COUNT(&set)));
}

} // namespace
