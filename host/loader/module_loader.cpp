/*
 * Opens a module with dlopen, looks up its functions and metering globals by name, and runs calls
 * against them. While the entry point runs, collect copies each reported assignment into the
 * CallOutcome through a Collector that call lends for that time. The hyperparameter text goes the
 * other way, in a buffer the module takes over. An error result is a pointer to an object, read
 * and then released through its own operation table. The metering globals lie in the module's
 * memory, so their pointers hold only while a LoadedModule keeps the handle open.
 */
#include "host/loader/module_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <utility>

namespace vek::host {
namespace {

// The caller picks T from the field it fills, a function pointer or a pointer to a global; nothing
// here checks that the symbol has that type.
template <class T>
T resolve(void* handle, const char* name, const std::string& path) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw LoadError(path + ": the module does not export " + name);
    }
    return reinterpret_cast<T>(symbol);
}

// An error object of the host's own, as a failing callback returns it.
struct HostError {
    // Must stay the first member: the module sees only this header, and release_host_error casts
    // its address back to the whole HostError.
    TalvexError header;
    std::uint64_t* releases;
};

// The counter lies in the CallOutcome of the running call, so an error must be released while that
// outcome exists, and once only, since this deletes it.
void release_host_error(TalvexError* error) {
    auto* host_error = reinterpret_cast<HostError*>(error);
    ++*host_error->releases;
    delete host_error;
}

constexpr TalvexErrorOperations kHostErrorOperations = {release_host_error, nullptr, nullptr};

struct Collector {
    CallOutcome* outcome;
    bool fails;
    bool keep_last_only;
};

// The report is counted and copied before the failure is decided, so a callback that fails still
// leaves its assignment in the outcome.
TalvexResult collect(void* data, const TalvexSolution* solution) {
    auto* collector = static_cast<Collector*>(data);
    CallOutcome& outcome = *collector->outcome;
    ++outcome.report_count;
    if (collector->keep_last_only && !outcome.reports.empty()) {
        // The earlier copy's storage is released before the new one is taken.
        outcome.reports.front().clear();
        // clear keeps the capacity; this asks the vector to give it up, so that assign need not
        // hold old and new storage together.
        outcome.reports.front().shrink_to_fit();
        outcome.reports.front().assign(solution->assignment,
                                       solution->assignment + solution->length);
    } else {
        outcome.reports.emplace_back(solution->assignment, solution->assignment + solution->length);
    }
    if (!collector->fails) {
        return TALVEX_SUCCESS;
    }
    // A fresh object for each failing report; ownership passes to the module with the returned
    // pointer, and it comes back through release_host_error.
    auto* error =
        new HostError{{&kHostErrorOperations}, &collector->outcome->callback_errors_released};
    return reinterpret_cast<TalvexResult>(error);
}

constexpr TalvexCallbackOperations kCollectorOperations = {{}, collect};

// The text goes into a buffer from the host's own allocation entry point: the module owns and
// releases it from the call on.
TalvexHyperparameters hand_over_text(const CallOptions& options) {
    // No text and an empty text differ: the first puts the marker in the capacity field, the
    // second gives capacity 0 and a null buffer.
    if (!options.hyperparameters) {
        return {TALVEX_NO_HYPERPARAMETERS, nullptr, 0};
    }
    const std::string& text = *options.hyperparameters;
    // For the text "{}" an unset capacity becomes 2, a capacity of 8 gives an 8-byte buffer with
    // length 2, and a capacity of 1 throws before anything is allocated.
    std::uint64_t capacity = options.hyperparameter_capacity.value_or(text.size());
    if (capacity < text.size()) {
        throw std::invalid_argument("hyperparameter capacity below the text's length");
    }
    if (capacity == 0) {
        return {0, nullptr, 0};
    }
    auto* bytes = static_cast<std::uint8_t*>(host_alloc(capacity, 1));
    if (bytes == nullptr) {
        // Does not return, so the copy below never sees a null buffer.
        host_alloc_error(capacity, 1);
    }
    std::memcpy(bytes, text.data(), text.size());
    return {capacity, bytes, text.size()};
}

} // namespace

LoadedModule LoadedModule::open(const std::string& path) {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a call;
    // RTLD_LOCAL keeps the module's symbols out of the lookups of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw LoadError("cannot load the module " + path + ": " + (reason ? reason : "unknown"));
    }
    Exports exports;
    try {
        exports.entry_point = resolve<decltype(exports.entry_point)>(handle, "entry_point", path);
        exports.help = resolve<decltype(exports.help)>(handle, "help", path);
        exports.fuel_remaining = resolve<std::int64_t*>(handle, "__fuel_remaining", path);
        exports.runtime_signature = resolve<std::uint64_t*>(handle, "__runtime_signature", path);
        exports.current_memory = resolve<std::int64_t*>(handle, "__curr_memory_usage", path);
        exports.peak_memory = resolve<std::int64_t*>(handle, "__max_memory_usage", path);
        exports.total_memory = resolve<std::int64_t*>(handle, "__total_memory_usage", path);
    } catch (...) {
        // No LoadedModule owns the handle yet, so a failed lookup has to close it here.
        dlclose(handle);
        throw;
    }
    return LoadedModule(handle, exports);
}

// The null handle left in the source keeps its destructor from closing the module under the new
// owner.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), exports_(other.exports_) {}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

CallOutcome LoadedModule::call(const ChallengeData& challenge, const CallOptions& options) const {
    ChallengeRecord record(challenge);
    return call(*record.get(), options);
}

CallOutcome LoadedModule::call(const TalvexChallenge& challenge, const CallOptions& options) const {
    CallOutcome outcome;
    Collector collector{&outcome, options.callback_fails, options.keep_last_report_only};
    TalvexHyperparameters text = hand_over_text(options);
    TalvexResult result =
        exports_.entry_point(&challenge, &collector, &kCollectorOperations, &text);
    if (result != TALVEX_SUCCESS) {
        auto* error = reinterpret_cast<TalvexError*>(result);
        // The message is copied out first, because the object may not be touched after its
        // release.
        outcome.error_message = error_message(error);
        error->operations->release(error);
    }
    return outcome;
}

void LoadedModule::help() const {
    exports_.help();
}

// Each global is read atomically, but the five reads together are no snapshot if the module is
// still running.
MeteringFigures LoadedModule::figures() const {
    auto load = [](auto* global) {
        return std::atomic_ref(*global).load(std::memory_order_relaxed);
    };
    return {load(exports_.fuel_remaining), load(exports_.runtime_signature),
            load(exports_.current_memory), load(exports_.peak_memory), load(exports_.total_memory)};
}

void LoadedModule::set_fuel(std::int64_t fuel) const {
    std::atomic_ref(*exports_.fuel_remaining).store(fuel, std::memory_order_relaxed);
}

void LoadedModule::set_signature(std::uint64_t signature) const {
    std::atomic_ref(*exports_.runtime_signature).store(signature, std::memory_order_relaxed);
}

void LoadedModule::set_figures(const MeteringFigures& figures) const {
    auto store = [](auto* global, auto value) {
        std::atomic_ref(*global).store(value, std::memory_order_relaxed);
    };
    store(exports_.fuel_remaining, figures.fuel_remaining);
    store(exports_.runtime_signature, figures.runtime_signature);
    store(exports_.current_memory, figures.current_memory);
    store(exports_.peak_memory, figures.peak_memory);
    store(exports_.total_memory, figures.total_memory);
}

ChallengeRecord::ChallengeRecord(const ChallengeData& challenge) {
    clauses_.reserve(challenge.clauses.size());
    for (const auto& clause : challenge.clauses) {
        clauses_.push_back({clause.capacity(), clause.data(), clause.size()});
    }
    // Capacity and address are taken after the last push_back, when the vector no longer moves its
    // storage.
    record_.clauses_capacity = clauses_.capacity();
    record_.clauses = clauses_.data();
    record_.num_clauses = clauses_.size();
    std::memcpy(record_.seed, challenge.seed.data(), challenge.seed.size());
    record_.num_variables = challenge.num_variables;
}

// Data and length come from separate table entries, so the text needs no terminator; the returned
// string is a copy that outlives the error.
std::string error_message(const TalvexError* error) {
    const TalvexErrorOperations* operations = error->operations;
    return std::string(reinterpret_cast<const char*>(operations->message_data(error)),
                       operations->message_length(error));
}

} // namespace vek::host
