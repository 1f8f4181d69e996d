// The metering pass: instruments every function defined in a module so that each executed block
// charges its cost and folds its constant into the calling thread's accumulators, and each return
// is preceded by a commit of the accumulators.
#pragma once

#include "llvm/IR/Analysis.h"
#include "llvm/IR/PassManager.h"

namespace vek::metering {

class MeteringPass : public llvm::PassInfoMixin<MeteringPass> {
public:
    llvm::PreservedAnalyses run(llvm::Module& M, llvm::ModuleAnalysisManager& MAM);

    // Metering is part of the meaning of the program, not an optimisation: it runs at -O0, on
    // optnone functions and whatever the pass-skipping instrumentation decides.
    static bool isRequired() { return true; }
};

} // namespace vek::metering
