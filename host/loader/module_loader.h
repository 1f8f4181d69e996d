// Loads libtalvex.so into the process and drives it by the host contract: builds the challenge
// record, lends a collecting save-solution callback, hands over the hyperparameter text, and
// reads the metering globals.
#pragma once

#include <talvex/module.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::host {

struct ChallengeData {
    std::vector<std::vector<std::int32_t>> clauses;
    std::array<std::uint8_t, 32> seed{};
    std::uint64_t num_variables = 0;
};

// The five exported globals, as read after a call.
struct MeteringFigures {
    std::int64_t fuel_remaining = 0;
    std::uint64_t runtime_signature = 0;
    std::int64_t current_memory = 0;
    std::int64_t peak_memory = 0;
    std::int64_t total_memory = 0;

    bool operator==(const MeteringFigures&) const = default;
};

struct CallOptions {
    // The JSON text handed over, in a buffer from host_alloc; absent means no text.
    std::optional<std::string> hyperparameters;
    // Capacity of that buffer; at least the text's length. Defaults to the length.
    std::optional<std::uint64_t> hyperparameter_capacity;
    // Makes the callback return a fresh error object from every invocation.
    bool callback_fails = false;
    // Keeps only the latest assignment rather than every one: a host that acts on the module's
    // answer alone holds one copy of the values, however often the module reports.
    bool keep_last_report_only = false;
};

struct CallOutcome {
    // Every assignment the module reported, in order; only the last one when the call kept
    // only the last.
    std::vector<std::vector<std::uint8_t>> reports;
    // How many assignments the module reported, kept or not.
    std::uint64_t report_count = 0;
    // The message of the error object the call returned, if it returned one.
    std::optional<std::string> error_message;
    // How many error objects the callback returned and the module released.
    std::uint64_t callback_errors_released = 0;

    bool operator==(const CallOutcome&) const = default;
};

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadedModule {
public:
    // dlopen the module at `path` and resolve its exports; a missing file or symbol is a
    // LoadError that names it.
    static LoadedModule open(const std::string& path);

    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&&) = delete;
    LoadedModule(const LoadedModule&) = delete;
    ~LoadedModule();

    CallOutcome call(const ChallengeData& challenge, const CallOptions& options = {}) const;
    // The same on a boundary record the caller built; everything it points to must outlive the
    // call.
    CallOutcome call(const TalvexChallenge& challenge, const CallOptions& options = {}) const;
    void help() const;

    MeteringFigures figures() const;
    void set_fuel(std::int64_t fuel) const;
    void set_signature(std::uint64_t signature) const;
    // Stores all five globals: a process that runs call after call puts them back to their load
    // values before each.
    void set_figures(const MeteringFigures& figures) const;

private:
    struct Exports {
        decltype(&::entry_point) entry_point = nullptr;
        decltype(&::help) help = nullptr;
        std::int64_t* fuel_remaining = nullptr;
        std::uint64_t* runtime_signature = nullptr;
        std::int64_t* current_memory = nullptr;
        std::int64_t* peak_memory = nullptr;
        std::int64_t* total_memory = nullptr;
    };

    LoadedModule(void* handle, Exports exports) : handle_(handle), exports_(exports) {}

    void* handle_;
    Exports exports_;
};

// Builds the boundary record of `challenge`; the record points into `challenge`, which must
// outlive it.
class ChallengeRecord {
public:
    explicit ChallengeRecord(const ChallengeData& challenge);
    const TalvexChallenge* get() const { return &record_; }

private:
    std::vector<TalvexClause> clauses_;
    TalvexChallenge record_{};
};

// The message of an error object made by the module (entries 1 and 2 of its table).
std::string error_message(const TalvexError* error);

} // namespace vek::host
