#include "tests/support/test_module.h"

#include <cstdint>

namespace vek::testing {

const host::LoadedModule& test_module() {
    // Never unloaded: threads may still run in the module while the process exits.
    static const host::LoadedModule& loaded = *[] {
        auto* module = new host::LoadedModule(host::LoadedModule::open(TALVEX_MODULE_PATH));
        module->set_fuel(std::int64_t{1} << 60);
        return module;
    }();
    return loaded;
}

} // namespace vek::testing
