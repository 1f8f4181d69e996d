// A stand-in module for the tool's tests: it exports what the real module exports and behaves as
// its hyperparameter text says, so that every way a call can end can be provoked on purpose:
//
//   (no text)       solves small challenges (n <= 20) by trying every assignment: reports the
//                   all-false assignment, then the first satisfying one; moves every global
//   "exhaust"       prints the exhaustion line with signature 4242 and exits with status 87
//   "decoy-exhaust" prints a line like the exhaustion line with signature 1111 first, as the
//                   module's own output may, then exhausts as "exhaust" does
//   "crash"         aborts the process
//   "fail"          returns an error object with the message "scripted failure"
//   "short-report"  reports an assignment one value short
//   "hang"          reports the all-false assignment, then waits until its process is ended
//   "allocate-huge" asks the host heap for 2^40 bytes and, refused, calls host_alloc_error
//   "wait-for:PATH" waits until the file PATH exists, then solves as with no text: a test
//                   holds calls under way for as long as it needs, and lets them go at once
//   "leak"          solves as with no text, and keeps 64 bytes of the host heap for the rest of
//                   its process, counted in __curr_memory_usage; __max_memory_usage is what it
//                   keeps in its process, so a process that served an earlier "leak" call
//                   shows more than a fresh one
//   "count-calls"   solves as with no text, consuming one more unit of fuel than the call before
//                   it in the same process: state that calls without this text do not show
//   "note-pid:PATH" appends its process id to the file PATH as a line, then solves as with no
//                   text: a test sees which process ran each call
//   "over:N:SCRIPT" SCRIPT for a challenge of more than N variables, and as with no text for a
//                   smaller one: a test holds its calls ("over:10:hang") while the tool's probe
//                   of reuse, on a small challenge, goes through
//
// A call that returns success gives its text's buffer back, counting the release as the
// contract says: __curr_memory_usage ends the call lower by the capacity. With
// VEK_SCRIPTED_KEEPS_STATE set in its environment, whatever the text, every call consumes one
// more unit of fuel than the call before it in the same process:
// figures that depend on earlier calls, for the tool to detect. Set to "budgeted", only the calls
// given a budget (less than 2^63-1 fuel) do: state that shows only under a budget.
#include <talvex/module.h>

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
int64_t __fuel_remaining = 10000;
uint64_t __runtime_signature = 1;
int64_t __curr_memory_usage = 0;
int64_t __max_memory_usage = 0;
int64_t __total_memory_usage = 0;
}

namespace {

constexpr std::uint64_t kLargestSearched = 20;
constexpr std::int64_t kFuelPerCall = 1000;
constexpr std::uint64_t kLeakedBytes = 64;
constexpr std::int64_t kNoBudget = std::numeric_limits<std::int64_t>::max();

// Calls made in this process so far, and the bytes "leak" calls have kept in it.
std::int64_t earlier_calls = 0;
std::int64_t kept_bytes = 0;

struct ScriptedError {
    TalvexError header;
    std::string_view message;
};

void release_error(TalvexError* error) {
    delete reinterpret_cast<ScriptedError*>(error);
}
const uint8_t* error_data(const TalvexError* error) {
    return reinterpret_cast<const uint8_t*>(
        reinterpret_cast<const ScriptedError*>(error)->message.data());
}
uint64_t error_length(const TalvexError* error) {
    return reinterpret_cast<const ScriptedError*>(error)->message.size();
}
constexpr TalvexErrorOperations kErrorOperations = {release_error, error_data, error_length};

bool satisfies(const TalvexChallenge& challenge, const std::vector<uint8_t>& values) {
    for (uint64_t i = 0; i < challenge.num_clauses; ++i) {
        const TalvexClause& clause = challenge.clauses[i];
        bool satisfied = false;
        for (uint64_t j = 0; j < clause.length && !satisfied; ++j) {
            int32_t literal = clause.literals[j];
            bool value = values[static_cast<std::size_t>(std::llabs(literal) - 1)] == 1;
            satisfied = literal > 0 ? value : !value;
        }
        if (!satisfied) {
            return false;
        }
    }
    return true;
}

void report(void* data, const TalvexCallbackOperations* operations,
            const std::vector<uint8_t>& values) {
    TalvexSolution solution{values.size(), values.data(), values.size()};
    operations->call(data, &solution);
}

// The script of "over:N:SCRIPT" for this challenge: SCRIPT above N variables, none at or below.
std::string_view script_for_size(std::string_view script, const TalvexChallenge& challenge) {
    constexpr std::string_view kOver = "over:";
    if (!script.starts_with(kOver)) {
        return script;
    }
    std::string_view rest = script.substr(kOver.size());
    std::uint64_t bound = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), bound);
    if (error != std::errc() || end == rest.data() + rest.size() || *end != ':') {
        return script;
    }
    std::size_t after_bound = static_cast<std::size_t>(end - rest.data()) + 1;
    return challenge.num_variables > bound ? rest.substr(after_bound) : std::string_view();
}

// Whether this call's figures depend on the calls before it in its process.
bool counts_earlier_calls(std::string_view script, bool budgeted) {
    const char* keeps_state = std::getenv("VEK_SCRIPTED_KEEPS_STATE");
    return script == "count-calls" ||
           (keeps_state != nullptr && (std::string_view(keeps_state) != "budgeted" || budgeted));
}

void solve(const TalvexChallenge& challenge, void* data,
           const TalvexCallbackOperations* operations) {
    std::vector<uint8_t> values(challenge.num_variables, 0);
    report(data, operations, values);
    if (challenge.num_variables > kLargestSearched) {
        return;
    }
    for (uint64_t bits = 0; bits < (uint64_t{1} << challenge.num_variables); ++bits) {
        for (std::size_t v = 0; v < values.size(); ++v) {
            values[v] = (bits >> v) & 1;
        }
        if (satisfies(challenge, values)) {
            report(data, operations, values);
            return;
        }
    }
}

} // namespace

extern "C" {

TalvexResult entry_point(const TalvexChallenge* challenge, void* callback_data,
                         const TalvexCallbackOperations* callback_operations,
                         const TalvexHyperparameters* hyperparameters) noexcept {
    bool budgeted = __fuel_remaining != kNoBudget;
    std::string_view script;
    if (hyperparameters->capacity != TALVEX_NO_HYPERPARAMETERS) {
        script = {reinterpret_cast<const char*>(hyperparameters->bytes),
                  static_cast<std::size_t>(hyperparameters->length)};
    }
    script = script_for_size(script, *challenge);
    if (script == "decoy-exhaust") {
        std::printf("\nRuntime signature: %lu\n", 1111UL);
    }
    if (script == "exhaust" || script == "decoy-exhaust") {
        std::printf("\nRuntime signature: %lu\n", 4242UL);
        std::exit(87);
    }
    if (script == "allocate-huge") {
        constexpr uint64_t kHuge = uint64_t{1} << 40;
        void* block = host_alloc(kHuge, 8);
        if (block == nullptr) {
            host_alloc_error(kHuge, 8);
        }
        host_dealloc(block, kHuge, 8);
    }
    if (script == "crash") {
        std::abort();
    }
    if (script == "fail") {
        return reinterpret_cast<TalvexResult>(
            new ScriptedError{{&kErrorOperations}, "scripted failure"});
    }
    constexpr std::string_view kWaitFor = "wait-for:";
    if (script.starts_with(kWaitFor)) {
        std::string path(script.substr(kWaitFor.size()));
        while (::access(path.c_str(), F_OK) != 0) {
            ::usleep(1000);
        }
        script = {};
    }
    constexpr std::string_view kNotePid = "note-pid:";
    if (script.starts_with(kNotePid)) {
        std::string path(script.substr(kNotePid.size()));
        if (std::FILE* file = std::fopen(path.c_str(), "a")) {
            std::fprintf(file, "%ld\n", static_cast<long>(::getpid()));
            std::fclose(file);
        }
        script = {};
    }
    if (script == "hang") {
        report(callback_data, callback_operations,
               std::vector<uint8_t>(challenge->num_variables, 0));
        while (true) {
            ::pause();
        }
    }
    if (script == "leak") {
        host_alloc(kLeakedBytes, 8);
        kept_bytes += static_cast<std::int64_t>(kLeakedBytes);
        __curr_memory_usage += static_cast<std::int64_t>(kLeakedBytes);
    }
    if (script == "short-report") {
        report(callback_data, callback_operations,
               std::vector<uint8_t>(challenge->num_variables - 1, 0));
    } else {
        solve(*challenge, callback_data, callback_operations);
    }
    // Read before the text's buffer goes back.
    bool counts_calls = counts_earlier_calls(script, budgeted);
    // The text's buffer is the module's from the call on.
    if (hyperparameters->capacity != TALVEX_NO_HYPERPARAMETERS && hyperparameters->capacity != 0) {
        host_dealloc(hyperparameters->bytes, hyperparameters->capacity, 1);
        __curr_memory_usage -= static_cast<std::int64_t>(hyperparameters->capacity);
    }
    __fuel_remaining -= kFuelPerCall;
    if (counts_calls) {
        __fuel_remaining -= earlier_calls;
    }
    ++earlier_calls;
    __runtime_signature = __runtime_signature * 31 + challenge->num_clauses;
    __total_memory_usage += 64;
    __max_memory_usage = kept_bytes > 0 ? kept_bytes : 64;
    return TALVEX_SUCCESS;
}

void help() noexcept {
    std::puts("scripted module");
}

} // extern "C"
