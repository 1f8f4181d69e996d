#include "host/vek-host/batch/shard_checks.h"

#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/sys/errors.h"

#include <array>
#include <map>
#include <string>

namespace vek::host {

using Json = nlohmann::ordered_json;

namespace {

// A setting as a refusal shows it: "none" where it was not given.
template <class T>
std::string setting_text(const std::optional<T>& value) {
    return value ? Json(*value).dump() : std::string("none");
}

} // namespace

void check_same_batch(const ShardOutput& first, const ShardOutput& other) {
    auto describe = [](const ShardOutput& output) {
        const BatchDescription& batch = output.batch;
        return std::vector<std::string>{batch.module_sha256,
                                        batch.track,
                                        Json(batch.files).dump(),
                                        std::to_string(batch.seeds),
                                        seed_hex(batch.first_seed),
                                        std::to_string(batch.fuel_budget),
                                        setting_text(batch.hyperparameters),
                                        setting_text(batch.timeout_s),
                                        setting_text(batch.memory_limit),
                                        std::to_string(output.shard.count)};
    };
    std::vector<std::string> expected = describe(first);
    std::vector<std::string> found = describe(other);
    constexpr std::array<const char*, 10> kNames = {
        "module build", "track",           "files",   "seeds",        "first seed",
        "fuel budget",  "hyperparameters", "timeout", "memory limit", "shard count"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (expected[i] != found[i]) {
            throw InputError(other.name + " is of another batch than " + first.name + ": " +
                             kNames[i] + " " + found[i] + " where " + first.name + " has " +
                             expected[i]);
        }
    }
}

void check_shards_cover(const std::vector<ShardOutput>& outputs) {
    std::uint64_t count = outputs.front().shard.count;
    std::map<std::uint64_t, const ShardOutput*> by_index;
    for (const ShardOutput& output : outputs) {
        auto [place, fresh] = by_index.emplace(output.shard.index, &output);
        if (!fresh) {
            throw InputError("shard " + output.shard.text() + " is given twice: in " +
                             place->second->name + " and in " + output.name);
        }
    }
    std::string missing;
    for (std::uint64_t index = 0; index < count && missing.size() < 200; ++index) {
        if (!by_index.contains(index)) {
            missing += (missing.empty() ? "" : ", ") + BatchShard{index, count}.text();
        }
    }
    if (!missing.empty()) {
        throw InputError("missing shards: " + missing + " (of " + std::to_string(count) + ")");
    }
}

} // namespace vek::host
