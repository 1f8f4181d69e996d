/*
 * Compares a call line read back with what the batch expects at that index. The expected fields
 * are listed in the order of checking, and the first that differs ends the check and is put into
 * words. An absent option and an absent field both become null, so they match each other.
 */
#include "host/vek-host/batch/call_identity.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_keys.h"
#include "host/vek-host/batch/wide_figure.h"
#include "host/vek-host/io/seed_hex.h"
#include "host/vek-host/io/shown_text.h"

#include <utility>
#include <vector>

namespace vek::host {
namespace {

using Json = nlohmann::ordered_json;
namespace key = record_key;

// Enough for a seed, a digest or a path in quotes; a longer value is cut short.
constexpr std::size_t kShownValueBytes = 1024;

template <class T>
Json value_or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json();
}

// Returns a reference into `object` or to the static null, so `object` must outlive it. Anything
// that is not an object also yields null, which lets budget_of look inside a "fuel" that is
// absent.
const Json& field_or_null(const Json& object, const char* name) {
    static const Json null;
    return object.is_object() && object.contains(name) ? object.at(name) : null;
}

// The budget as figures compare, whichever form the line gives it.
Json budget_of(const Json& call) {
    const Json& budget = field_or_null(field_or_null(call, key::kFuel), key::kBudget);
    WideFigure figure = read_wide_figure(budget, FigureType::budget);
    // A budget that cannot be read is returned as it stands, so the message can show what the line
    // holds.
    return figure.fault == WideFigure::Fault::none ? figure.value : budget;
}

} // namespace

std::optional<std::string> call_identity_difference(const BatchDescription& batch,
                                                    std::uint64_t index, const Json& call) {
    std::vector<std::pair<std::string, Json>> expected;
    if (batch.files.empty()) {
        expected.emplace_back(key::kTrack, batch.track);
    } else {
        // The access is unchecked, so `index` must be below files times seeds. With 10 seeds,
        // index 23 is a call of file 2.
        expected.emplace_back(key::kFile, batch.files[index / batch.seeds]);
    }
    expected.emplace_back(key::kSeed,
                          seed_hex(batch_seed(batch.first_seed, batch.seed_index(index))));
    expected.emplace_back(key::kModuleSha256, batch.module_sha256);
    expected.emplace_back("fuel.budget", batch.fuel_budget);
    expected.emplace_back(key::kHyperparameters, value_or_null(batch.hyperparameters));
    expected.emplace_back(key::kTimeoutS, value_or_null(batch.timeout_s));
    expected.emplace_back(key::kMemoryLimit, value_or_null(batch.memory_limit));
    for (const auto& [name, value] : expected) {
        // "fuel.budget" is a path for the message and not a key of the line, so it needs its own
        // lookup.
        Json held = name == "fuel.budget" ? budget_of(call) : field_or_null(call, name.c_str());
        if (held != value) {
            return "its " + name + " is " + shown_text(held.dump(), kShownValueBytes) + ", not " +
                   shown_text(value.dump(), kShownValueBytes);
        }
    }
    return std::nullopt;
}

} // namespace vek::host
