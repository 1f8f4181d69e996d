#include "host/vek-host/run/reuse_probe.h"

#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/run/call_server.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {
namespace {

// Small, so that the probe costs a few calls' worth of the smallest challenges, yet large
// enough for a search. The text is one every build reads (an object of no settings).
constexpr challenges::satisfiability::Track kProbeTrack{10, 4200};
constexpr std::string_view kProbeText = "{}";

// Everything of an outcome that goes into a record, but its time.
bool same_figures(const RunOutcome& a, const RunOutcome& b) {
    return a.ending == b.ending && a.call == b.call && a.figures == b.figures && a.heap == b.heap &&
           a.exhaustion_signature == b.exhaustion_signature && a.failure == b.failure &&
           a.module_stdout == b.module_stdout && a.module_stderr == b.module_stderr;
}

enum class Verdict { proven, state_kept, unknown };

Verdict probe(const ResidentModule& module, const ModuleOptions& options) {
    FlatChallenge challenge = draw_challenge({}, kProbeTrack);
    std::array<std::optional<std::string>, 2> texts{std::nullopt, std::string(kProbeText)};
    std::vector<CallRequest> requests;
    for (const std::optional<std::string>& text : texts) {
        requests.push_back({&module, &challenge, kUnlimitedFuel, text, options.timeout_seconds});
    }
    std::vector<RunOutcome> fresh;
    for (const CallRequest& request : requests) {
        fresh.push_back(ModuleProcess(request).wait());
        if (fresh.back().ending != RunOutcome::Ending::returned) {
            return Verdict::unknown;
        }
    }
    CallServer server;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            if (!same_figures(server.call(requests[i]), fresh[i])) {
                return Verdict::state_kept;
            }
        }
    }
    return Verdict::proven;
}

} // namespace

void prove_served_calls(const ModuleOptions& options) {
    const ResidentModule& module = process_module(options.module_path);
    if (!module.load_failure().empty()) {
        return;
    }
    Verdict verdict = probe(module, options);
    if (verdict == Verdict::state_kept) {
        std::fputs("vek-host: this module's figures depend on earlier calls in its process: each "
                   "call runs in a process of its own\n",
                   stderr);
    }
    allow_served_calls(verdict == Verdict::proven);
}

} // namespace vek::host
