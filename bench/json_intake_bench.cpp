// Throughput of the hyperparameter intake (plain build, host heap): a typical text, maps whose
// keys arrive in the best and the worst order for sorted insertion, number-heavy and
// escape-heavy texts, the deepest nesting, and a rejection at the end of a long text. Each
// iteration reads the text and releases everything, as the entry point does; `held_bytes`
// reports what the accepted map holds, per text.
#include "src/json/intake.h"

#include <talvex/module.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

void run_intake(benchmark::State& state, const std::string& text, bool accepted) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                        text.size());
    std::int64_t held = 0;
    for (auto _ : state) {
        std::int64_t before = __curr_memory_usage;
        vek::core::Text scratch;
        vek::json::IntakeResult result = vek::json::read_hyperparameters(bytes, scratch);
        scratch.release();
        held = __curr_memory_usage - before;
        if (result.accepted != accepted) {
            state.SkipWithError("the text was not read as expected");
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.counters["held_bytes"] = static_cast<double>(held);
}

std::string key(std::int64_t index) {
    char name[16];
    std::snprintf(name, sizeof name, "k%07lld", static_cast<long long>(index));
    return name;
}

std::string object_of_keys(std::int64_t count, bool ascending) {
    std::string text = "{";
    for (std::int64_t i = 0; i < count; ++i) {
        text += (i == 0 ? "\"" : ",\"") + key(ascending ? i : count - 1 - i) +
                "\":" + std::to_string(i);
    }
    return text + "}";
}

void BM_TypicalText(benchmark::State& state) {
    run_intake(state,
               R"({"max_flips_per_variable": 35, "restarts": 0, "verbose": false,
                   "name": "talvex", "weights": [0.5, 1.25, 3e-2], "limits": {"depth": 4}})",
               true);
}
BENCHMARK(BM_TypicalText);

void BM_KeysAscending(benchmark::State& state) {
    run_intake(state, object_of_keys(state.range(0), true), true);
}
BENCHMARK(BM_KeysAscending)->Arg(100)->Arg(10000);

void BM_KeysDescending(benchmark::State& state) {
    run_intake(state, object_of_keys(state.range(0), false), true);
}
BENCHMARK(BM_KeysDescending)->Arg(100)->Arg(10000);

void BM_Numbers(benchmark::State& state) {
    std::string text = "{\"n\":[";
    for (int i = 0; i < 10000; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(i * 7919) + ".0" + std::to_string(i) + "e-" +
                std::to_string(i % 300) + "," + std::to_string(-i * 104729LL);
    }
    run_intake(state, text + "]}", true);
}
BENCHMARK(BM_Numbers);

void BM_EscapedStrings(benchmark::State& state) {
    std::string text = "{\"s\":[";
    for (int i = 0; i < 10000; ++i) {
        text += std::string(i == 0 ? "" : ",") + R"("tab\there \"quoted\" \u00e9\ud83d\ude00")";
    }
    run_intake(state, text + "]}", true);
}
BENCHMARK(BM_EscapedStrings);

void BM_DeepestNesting(benchmark::State& state) {
    run_intake(state, "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}", true);
}
BENCHMARK(BM_DeepestNesting);

void BM_RejectedAtTheEnd(benchmark::State& state) {
    std::string text = "{\"lines\":[";
    for (int i = 0; i < 10000; ++i) {
        text += "\n  \"line " + std::to_string(i) + "\",";
    }
    run_intake(state, text + "]}", false);
}
BENCHMARK(BM_RejectedAtTheEnd);

} // namespace
