// The options that say how the module is driven, shared by the commands that call it.
#pragma once

#include "host/vek-host/run/module_options.h"

#include <CLI/CLI.hpp>

namespace vek::host {

void add_module_options(CLI::App& command, ModuleOptions& options);

} // namespace vek::host
