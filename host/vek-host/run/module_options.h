// How the module is driven: which file, the fuel budget, the hyperparameter text, the limits of
// a call, and the build's digests once they are known.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace vek::host {

// With no --fuel the budget is as large as the global can hold: the run is not limited.
inline constexpr std::int64_t kUnlimitedFuel = std::numeric_limits<std::int64_t>::max();

struct ModuleOptions {
    std::string module_path;
    std::int64_t fuel = kUnlimitedFuel;
    std::optional<std::string> hyperparameters;
    // A wall-clock limit on each call: past it, the call's process is ended.
    std::optional<double> timeout_seconds;
    // --memory-limit as given, empty for the default.
    std::string memory_limit;
    // The SHA-256 of the module file and its metering identity (none for a build without the
    // metering), once identify_module has taken them.
    std::string module_sha256;
    std::optional<std::string> metering_sha256;
};

} // namespace vek::host
