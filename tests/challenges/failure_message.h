// The message of the unrecoverable error that `action` raises, or "no failure".
#pragma once

#include "core/failure_payload.h"

#include <string>

namespace vek::testing {

std::string failure_message(auto&& action) {
    try {
        action();
    } catch (const core::Failure& failure) {
        return std::string(failure.message.view());
    }
    return "no failure";
}

} // namespace vek::testing
