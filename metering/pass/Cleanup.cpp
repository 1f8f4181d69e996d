#include "Cleanup.h"

#include "AccumulatorShadow.h"
#include "ChargeMotion.h"

#include "llvm/Analysis/GlobalsModRef.h"
#include "llvm/Transforms/InstCombine/InstCombine.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/GVN.h"
#include "llvm/Transforms/Scalar/LICM.h"
#include "llvm/Transforms/Scalar/LoopPassManager.h"
#include "llvm/Transforms/Scalar/SROA.h"

namespace vek::metering {

using namespace llvm;

// First the charges move to fewer places (ChargeMotion.h). Each charge loads, updates and stores
// both accumulators. The shadows move those updates to locals that SROA makes registers, written
// back before every call and commit, where the values count; the remaining passes forward and
// hoist what is left. The passes see only memory semantics and cannot change what the charges add
// up to.
//
// They must see what the instrumentation did, though. The pipeline's global mod/ref summary, if
// one is cached, was made before it: there a function that only read its arguments writes no
// global, so a pass would forward the accumulator written back before a call of it past the call,
// and the caller would debit again what the callee's commit had already debited. The summary is
// made again first: every instrumented function now calls the commit.
void addCleanup(ModulePassManager& MPM) {
    MPM.addPass(RecomputeGlobalsAAPass());
    FunctionPassManager FPM;
    FPM.addPass(ChargeMotionPass());
    FPM.addPass(AccumulatorShadowPass());
    FPM.addPass(SROAPass(SROAOptions::ModifyCFG));
    FPM.addPass(EarlyCSEPass(/*UseMemorySSA=*/true));
    FPM.addPass(createFunctionToLoopPassAdaptor(LICMPass(LICMOptions()), /*UseMemorySSA=*/true));
    FPM.addPass(GVNPass());
    FPM.addPass(InstCombinePass());
    MPM.addPass(createModuleToFunctionPassAdaptor(std::move(FPM)));
}

} // namespace vek::metering
