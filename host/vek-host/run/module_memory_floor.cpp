#include "host/vek-host/run/module_memory_floor.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <string>

namespace vek::host {

void check_module_memory_floor(std::uint64_t num_variables) {
    std::uint64_t floor = module_memory_floor(num_variables);
    std::uint64_t limit = memory_limit();
    if (floor > limit) {
        throw OutOfMemoryError("the module needs at least " + std::to_string(floor) +
                               " bytes for a challenge of " + std::to_string(num_variables) +
                               " variables (" + std::to_string(kModuleBytesPerVariable) +
                               " per variable), beyond the memory limit of " +
                               std::to_string(limit) +
                               " bytes (--memory-limit); the module was not called");
    }
}

} // namespace vek::host
