/*
 * Holds up to eight descriptor numbers in a fixed array; a forked child gets its own copy, so
 * closing and clearing there leaves the parent's descriptors and registrations as they were.
 */
#include "host/vek-host/sys/parent_only_descriptors.h"

#include <unistd.h>

#include <array>

namespace vek::host {
namespace {

// A few outputs at a time; -1 marks a free slot.
std::array<int, 8> registered = [] {
    std::array<int, 8> slots{};
    slots.fill(-1);
    return slots;
}();

} // namespace

void keep_from_children(int descriptor) noexcept {
    for (int& slot : registered) {
        if (slot < 0) {
            slot = descriptor;
            return;
        }
    }
}

void stop_keeping_from_children(int descriptor) noexcept {
    for (int& slot : registered) {
        // A number registered twice is cleared from both slots.
        if (slot == descriptor) {
            slot = -1;
        }
    }
}

void close_parent_only_descriptors() noexcept {
    for (int& slot : registered) {
        if (slot >= 0) {
            ::close(slot);
            slot = -1;
        }
    }
}

} // namespace vek::host
