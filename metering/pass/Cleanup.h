// The clean-up after the instrumentation above -O0: it keeps the accumulators in registers between
// the points where their values count.
#pragma once

#include "llvm/IR/PassManager.h"

namespace vek::metering {

void addCleanup(llvm::ModulePassManager& MPM);

} // namespace vek::metering
