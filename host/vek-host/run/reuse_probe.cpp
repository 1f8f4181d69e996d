#include "host/vek-host/run/reuse_probe.h"

#include "host/vek-host/io/drawn_challenge.h"
#include "host/vek-host/run/call_server.h"
#include "host/vek-host/run/module_process.h"
#include "host/vek-host/run/resident_module.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

// Small, so that the probe costs a few calls' worth of the smallest challenges, yet large
// enough for a search.
constexpr challenges::satisfiability::Track kProbeTrack{10, 4200};
// The text of a run that gives none: an object of no settings, which every build reads.
constexpr std::string_view kNoSettings = "{}";
// The longest a probe call may take, whatever the run's timeout: the small challenge takes a
// tiny part of it on any machine, and a text under which the module never returns then costs
// the run this long at most before its calls start, each in a process of its own.
constexpr double kProbeSeconds = 10.0;

std::optional<double> probe_deadline(const std::optional<double>& timeout_seconds) {
    return std::min(timeout_seconds.value_or(kProbeSeconds), kProbeSeconds);
}

// Everything of an outcome that goes into a record, but its time.
bool same_figures(const RunOutcome& a, const RunOutcome& b) {
    return a.ending == b.ending && a.call == b.call && a.figures == b.figures && a.heap == b.heap &&
           a.exhaustion_signature == b.exhaustion_signature && a.failure == b.failure &&
           a.module_stdout == b.module_stdout && a.module_stderr == b.module_stderr;
}

// The probe's calls for a run of these settings, each once: for every budget, without a text
// and with the run's text. No settings are those of a run without a text or a budget, so that
// the probe never passes for want of calls.
std::vector<CallSettings> probe_calls(const std::vector<CallSettings>& settings) {
    std::vector<CallSettings> calls;
    auto add = [&calls](CallSettings call) {
        if (std::find(calls.begin(), calls.end(), call) == calls.end()) {
            calls.push_back(std::move(call));
        }
    };
    for (const CallSettings& run : settings.empty() ? std::vector<CallSettings>(1) : settings) {
        add({std::nullopt, run.fuel});
        add({run.hyperparameters.value_or(std::string(kNoSettings)), run.fuel});
    }
    return calls;
}

enum class Verdict { proven, state_kept, unknown };

Verdict probe(const ResidentModule& module, const std::optional<double>& timeout_seconds,
              const std::vector<CallSettings>& settings) {
    FlatChallenge challenge = draw_challenge({}, kProbeTrack);
    std::vector<CallRequest> requests;
    for (const CallSettings& call : probe_calls(settings)) {
        requests.push_back({&module, &challenge, call.fuel, call.hyperparameters,
                            probe_deadline(timeout_seconds)});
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

void prove_served_calls(const std::string& module_path,
                        const std::optional<double>& timeout_seconds,
                        const std::vector<CallSettings>& settings) {
    const ResidentModule& module = process_module(module_path);
    if (!module.load_failure().empty()) {
        return;
    }
    Verdict verdict = probe(module, timeout_seconds, settings);
    if (verdict == Verdict::state_kept) {
        std::fputs("vek-host: this module's figures depend on earlier calls in its process: each "
                   "call runs in a process of its own\n",
                   stderr);
    }
    allow_served_calls(verdict == Verdict::proven);
}

void prove_served_calls(const ModuleOptions& options) {
    prove_served_calls(options.module_path, options.timeout_seconds,
                       {{options.hyperparameters, options.fuel}});
}

} // namespace vek::host
