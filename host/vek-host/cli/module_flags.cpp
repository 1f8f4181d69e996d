/*
 * Binds the options to one ModuleOptions, which CLI11 fills through references during parsing, so
 * the struct must outlive the parse.
 */
#include "host/vek-host/cli/module_flags.h"

#include "host/vek-host/cli/commands.h"
#include "host/vek-host/cli/memory_limit_option.h"
#include "host/vek-host/cli/option_checks.h"

#include <string>

namespace vek::host {

void add_module_options(CLI::App& command, ModuleOptions& options) {
    // Set before parsing, since an option left out leaves its variable as it stands; default_str
    // changes only what the help shows.
    options.module_path = default_module_path();
    command.add_option("--module", options.module_path, "Path of the module to load")
        ->default_str("libtalvex.so next to vek-host, or in the library directory it is "
                      "installed with")
        ->transform(module_path_check());
    // Attached with transform rather than check because decimal_count rewrites the text, and check
    // would drop the rewritten form.
    command
        .add_option("--fuel", options.fuel,
                    "Fuel budget stored in __fuel_remaining before the call (default: 2^63-1, "
                    "no limit)")
        ->transform(decimal_count(static_cast<std::uint64_t>(kUnlimitedFuel)));
    command
        .add_option("--hyperparameters", options.hyperparameters,
                    "Hyperparameter text (one JSON object) handed to the module")
        ->check(non_empty_value());
    command
        .add_option("-t,--timeout", options.timeout_seconds,
                    "Wall-clock limit of a call in seconds; past it the call's process is ended")
        ->check(decimal_seconds());
    add_memory_limit_option(command, options.memory_limit);
}

} // namespace vek::host
