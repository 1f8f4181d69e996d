/*
 * Refuses shard outputs that do not belong together. Two batch descriptions are turned into
 * parallel lists of texts, and the first unequal pair gives the refusal its name and both values.
 * The shard count is not part of a description, so it is compared separately. The coverage check
 * looks at shard indexes alone and takes the count from the first output, so its result means
 * something only for outputs that have already been found to agree with one another.
 */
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

std::optional<BatchDifference> batch_difference(const BatchDescription& expected,
                                                const BatchDescription& found) {
    // These nine texts stand in the order of kNames below, entry for entry. The loop runs over
    // kNames and uses one index for all three lists, so a field added here alone is not compared,
    // and a name added there alone reads past the end of the texts.
    auto describe = [](const BatchDescription& batch) {
        return std::vector<std::string>{batch.module_sha256,
                                        batch.track,
                                        Json(batch.files).dump(),
                                        std::to_string(batch.seeds),
                                        seed_hex(batch.first_seed),
                                        std::to_string(batch.fuel_budget),
                                        setting_text(batch.hyperparameters),
                                        setting_text(batch.timeout_s),
                                        setting_text(batch.memory_limit)};
    };
    std::vector<std::string> wanted = describe(expected);
    std::vector<std::string> given = describe(found);
    constexpr std::array<const char*, 9> kNames = {"module build",    "track",      "files",
                                                   "seeds",           "first seed", "fuel budget",
                                                   "hyperparameters", "timeout",    "memory limit"};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (wanted[i] != given[i]) {
            return BatchDifference{kNames[i], given[i], wanted[i]};
        }
    }
    return std::nullopt;
}

void check_same_batch(const ShardOutput& first, const ShardOutput& other) {
    std::optional<BatchDifference> difference = batch_difference(first.batch, other.batch);
    // Looked at only when the descriptions agree, so that of two differences the one in the batch
    // itself is named.
    if (!difference && first.shard.count != other.shard.count) {
        difference = BatchDifference{"shard count", std::to_string(other.shard.count),
                                     std::to_string(first.shard.count)};
    }
    if (difference) {
        throw InputError(other.name + " is of another batch than " + first.name + ": " +
                         difference->what + " " + difference->found + " where " + first.name +
                         " has " + difference->expected);
    }
}

void check_shards_cover(const std::vector<ShardOutput>& outputs) {
    // The list must not be empty: front() has no meaning on an empty vector.
    std::uint64_t count = outputs.front().shard.count;
    std::map<std::uint64_t, const ShardOutput*> by_index;
    for (const ShardOutput& output : outputs) {
        // emplace leaves an entry that is already there as it was, so on a repeated index `place`
        // still points to the earlier output and the refusal can name both.
        auto [place, fresh] = by_index.emplace(output.shard.index, &output);
        if (!fresh) {
            throw InputError("shard " + output.shard.text() + " is given twice: in " +
                             place->second->name + " and in " + output.name);
        }
    }
    std::string missing;
    // The length limit stops the search as well as the text, so a huge count with few shards given
    // does not build a huge message. With a count of 4 and the indexes 0 and 2 present, the shards
    // of index 1 and 3 are named.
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
