// Errors of the metering, reported through LLVM's diagnostics so that clang and opt show them as
// ordinary compiler errors and fail the compilation.
#pragma once

#include "llvm/ADT/Twine.h"

namespace llvm {
class LLVMContext;
} // namespace llvm

namespace vek::metering {

// Reports an error. The caller then leaves the module as it is: the compilation fails anyway.
void reportError(llvm::LLVMContext& Context, const llvm::Twine& Message);

} // namespace vek::metering
