#include "tests/support/test_module.h"

#include <cstdint>

namespace vek::testing {

const host::LoadedModule& test_module() {
    static const host::LoadedModule loaded = [] {
        host::LoadedModule module = host::LoadedModule::open(TALVEX_MODULE_PATH);
        module.set_fuel(std::int64_t{1} << 60);
        return module;
    }();
    return loaded;
}

} // namespace vek::testing
