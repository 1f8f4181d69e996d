// The real libtalvex.so for tests that drive it through the host loader: loaded once per test
// process and never unloaded, with a fuel budget that no test exhausts unless it stores a
// smaller one itself.
#pragma once

#include "host/loader/module_loader.h"

namespace vek::testing {

const host::LoadedModule& test_module();

} // namespace vek::testing
