// Keeps each instrumented function's accumulators in locals between the points where their
// values count.
//
// The accumulators are hidden thread-local variables that only the charges and the metering
// runtime touch, but alias analysis cannot tell them apart from the program's own 64-bit or byte
// stores, so in a loop that stores through pointers every charge would load, add and store both
// of them. This pass gives each function a local shadow of each accumulator: the charges update
// the shadows, which are written back to the thread-local variables before every call (the
// commit included) and before unwinding resumes, and read again after every call and on entry to
// a landing pad. At every call and commit the accumulators thus hold exactly what the charges so
// far add up to, and SROA then turns the shadows into registers.
#pragma once

#include "llvm/IR/Analysis.h"
#include "llvm/IR/PassManager.h"

namespace vek::metering {

class AccumulatorShadowPass : public llvm::PassInfoMixin<AccumulatorShadowPass> {
public:
    llvm::PreservedAnalyses run(llvm::Function& F, llvm::FunctionAnalysisManager& FAM);
};

} // namespace vek::metering
