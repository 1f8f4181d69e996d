// The memory limit's byte counts and its check, which every reader of outside input uses.
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"
#include "host/vek-host/sys/system_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace {

using vek::host::parse_memory_size;

// Leading zeros do not make a count octal, so 0100 is 100. A suffix multiplies by a power of 1024,
// and a lower-case one works too: 3m is 3 << 20 = 3145728.
TEST(MemoryLimitTest, ByteCountsAreDecimalWithBinarySuffixes) {
    EXPECT_EQ(parse_memory_size("1"), 1u);
    EXPECT_EQ(parse_memory_size("0100"), 100u);
    EXPECT_EQ(parse_memory_size("64K"), 64u << 10);
    EXPECT_EQ(parse_memory_size("3m"), 3u << 20);
    EXPECT_EQ(parse_memory_size("2G"), std::uint64_t{2} << 30);
    EXPECT_EQ(parse_memory_size("18446744073709551615"), UINT64_MAX);
    // The last two are both exactly 2^64, one past the largest count: the first overflows in its
    // digits, the second only once 17179869184 (2^34) is multiplied by 2^30.
    for (const char* text : {"", "0", "0K", "K", "-1", "+1", "1.5G", "0x10", "1T", "1 K", "1KB",
                             "18446744073709551616", "17179869184G"}) {
        EXPECT_EQ(parse_memory_size(text), std::nullopt) << text;
    }
}

TEST(MemoryLimitTest, TheCheckNamesTheNeedAndTheLimit) {
    vek::host::set_memory_limit(1000);
    // A need equal to the limit passes; the first refusal comes one byte later, at 1001.
    EXPECT_NO_THROW(vek::host::check_memory_limit("reading x", 1000));
    try {
        vek::host::check_memory_limit("reading x", 1001);
        FAIL() << "accepted";
    } catch (const vek::host::InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "reading x needs 1001 bytes, beyond the memory limit of 1000 bytes "
                  "(--memory-limit)");
    }
    // The limit outlives this test in the process, so it is raised to the maximum again; otherwise
    // later checks would still run against 1000 bytes.
    vek::host::set_memory_limit(UINT64_MAX);
}

TEST(SystemMemoryTest, TheSystemsFiguresAreReadFromTheirFiles) {
    // A kB in this file is 1024 bytes, so 2048 kB gives 2097152.
    EXPECT_EQ(vek::host::meminfo_available("MemTotal:  100 kB\nMemAvailable:   2048 kB\n"),
              2048u << 10);
    EXPECT_EQ(vek::host::meminfo_available("MemTotal:  100 kB\n"), std::nullopt);
    EXPECT_EQ(vek::host::cgroup_memory_max("1073741824\n"), std::uint64_t{1} << 30);
    EXPECT_EQ(vek::host::cgroup_memory_max("max\n"), std::nullopt);
    EXPECT_EQ(vek::host::cgroup_memory_max(""), std::nullopt);
    // Version 1 cgroups write "no limit" as a huge number, not a word. The cut lies at 2^63 - 2^18
    // = 9223372036854513664: one byte less is still a limit, that value and above are none.
    const std::pair<const char*, std::optional<std::uint64_t>> limits_in_bytes[] = {
        {"1073741824\n", std::uint64_t{1} << 30},
        {"9223372036854513663", (std::uint64_t{1} << 63) - (1 << 18) - 1},
        {"9223372036854513664", std::nullopt},
        {"9223372036854771712\n", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-1", std::nullopt},
        {"1G", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, bytes] : limits_in_bytes) {
        EXPECT_EQ(vek::host::cgroup_memory_limit_in_bytes(text), bytes) << text;
    }
}

} // namespace
