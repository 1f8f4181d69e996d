// The metering and what runs before it, the same for every target.
//
// A run's fuel and signature are fixed where the metering instruments: the passes after it move
// and merge the charges but cannot change what they add up to. So what reaches that point must
// not depend on the target the module is built for. At the start of the compiler's pipeline this
// pass runs the optimisation pipeline of the compiler's level on the module with the target
// platform's cost model, data layout and library description (PlatformTarget.h), whatever the
// build's target, and the metering at its end, where the platform's own build has it: after
// inlining, the simplifications, vectorisation and unrolling. The metered module then goes back
// to the compiler's pipeline, which optimises it once more for the build's target, charges
// included, before code generation.
#pragma once

#include "llvm/IR/Analysis.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Passes/OptimizationLevel.h"

namespace vek::metering {

class PortableMeteringPass : public llvm::PassInfoMixin<PortableMeteringPass> {
public:
    explicit PortableMeteringPass(llvm::OptimizationLevel Level) : Level(Level) {}

    llvm::PreservedAnalyses run(llvm::Module& M, llvm::ModuleAnalysisManager& MAM);

    // Like the metering itself, required at every level and on optnone functions.
    static bool isRequired() { return true; }

private:
    llvm::OptimizationLevel Level;
};

} // namespace vek::metering
