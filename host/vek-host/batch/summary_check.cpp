/*
 * Checks call lines one at a time against a batch description and adds each usable one to a count
 * of its own, which the summary's figures are later compared with. Faults go to a callback that
 * may return, so the code continues after a fault where the line can still be used and leaves the
 * line where it cannot. File digests are remembered between calls, so each line is also checked
 * against earlier lines of its file.
 */
#include "host/vek-host/batch/summary_check.h"

#include "host/vek-host/batch/batch_seeds.h"
#include "host/vek-host/batch/record_reader.h"
#include "host/vek-host/io/seed_hex.h"

namespace vek::host {

using Json = nlohmann::ordered_json;

// The digest list has one empty place for each file and none at all for a batch of a track.
SummaryCheck::SummaryCheck(const BatchDescription& batch, Fault fault)
    : batch_(batch), fault_(std::move(fault)), counted_(batch), digests_(batch.files.size()) {}

void SummaryCheck::check_call(std::uint64_t line, std::uint64_t index, const Json& call) {
    std::string rule_seed = seed_hex(batch_seed(batch_.first_seed, batch_.seed_index(index)));
    // A wrong seed does not end the check: if the callback returns, the line is still counted and
    // its other fields are compared.
    if (named_seed(call) != rule_seed) {
        fault_(line, "the seed of index " + std::to_string(index) +
                         " is not the batch's seed rule's: the line has " +
                         shown_value(named_seed(call)) + ", the rule gives \"" + rule_seed + "\"");
    }
    // Must precede the counting, so that a figure that is missing or out of range does not enter
    // the totals.
    if (!figures_in_range(call)) {
        fault_(line, "not a call's line of batch --json: its fuel consumed or wall time is "
                     "missing, negative or beyond 2^63-1");
        return;
    }
    try {
        counted_.record(index, call);
    } catch (const Json::exception&) {
        fault_(line, "not a call's line of batch --json");
        return;
    }
    check_named_input(line, index, call);
    check_digest(line, index, call);
}

void SummaryCheck::check_named_input(std::uint64_t line, std::uint64_t index, const Json& call) {
    // Call indexes run through all seeds of one file before the next: with 10 seeds, index 24
    // belongs to files[2]. The index must be below the batch's calls, or this reads past the list.
    if (batch_.files.empty() ? named_track(call) != batch_.track
                             : named_file(call) != batch_.files[index / batch_.seeds]) {
        fault_(line, "the call " + std::to_string(index) + " names another " +
                         (batch_.files.empty() ? "track" : "file") +
                         " than the summary has for it");
    }
    if (named_module_sha256(call) != batch_.module_sha256) {
        fault_(line, "the call " + std::to_string(index) +
                         " names another module build than the summary");
    }
}

// One digest for each file: a line that names another than the file's lines before it solved
// another text under the file's name.
void SummaryCheck::check_digest(std::uint64_t line, std::uint64_t index, const Json& call) {
    const Json& digest = named_formula_sha256(call);
    if (batch_.files.empty() || !digest.is_string()) {
        return;
    }
    auto& first = digests_[static_cast<std::size_t>(index / batch_.seeds)];
    // The first line with a digest sets the measure for its file, and its number is kept so that a
    // later refusal can point to it.
    if (!first) {
        first.emplace(digest.get<std::string>(), line);
    } else if (first->first != digest.get<std::string>()) {
        fault_(line, "the call " + std::to_string(index) + " names the formula_sha256 " +
                         shown_value(digest) + " for its file, where line " +
                         std::to_string(first->second) + " names " + shown_value(first->first));
    }
}

} // namespace vek::host
