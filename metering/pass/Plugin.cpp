// Registration of the metering with the new pass manager.
//
// Under clang (-fpass-plugin=libTalvexMeteringPass.so) the metering runs at the end of the
// optimisation pipeline, after inlining and the main simplifications and before code generation,
// at every optimisation level -O0 included. Under opt it is available by name:
//
//   talvex-metering          the instrumentation alone (what the lit fixtures check)
//   talvex-metering-cleanup  the instrumentation followed by the clean-up used above -O0
#include "AccumulatorShadow.h"
#include "ChargeMotion.h"
#include "MeteringPass.h"

#include "llvm/Analysis/GlobalsModRef.h"
#include "llvm/IR/PassManager.h"
#include "llvm/Passes/OptimizationLevel.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Transforms/InstCombine/InstCombine.h"
#include "llvm/Transforms/Scalar/EarlyCSE.h"
#include "llvm/Transforms/Scalar/GVN.h"
#include "llvm/Transforms/Scalar/LICM.h"
#include "llvm/Transforms/Scalar/LoopPassManager.h"
#include "llvm/Transforms/Scalar/SROA.h"

using namespace llvm;
using vek::metering::AccumulatorShadowPass;
using vek::metering::ChargeMotionPass;
using vek::metering::MeteringPass;

namespace {

constexpr StringLiteral MeteringPipelineName = "talvex-metering";
constexpr StringLiteral CleanupPipelineName = "talvex-metering-cleanup";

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

void addMetering(ModulePassManager& MPM, OptimizationLevel Level) {
    MPM.addPass(MeteringPass());
    // At -O0 the code stays as written, charges included.
    if (Level != OptimizationLevel::O0) {
        addCleanup(MPM);
    }
}

bool parseMeteringPipeline(StringRef Name, ModulePassManager& MPM,
                           ArrayRef<PassBuilder::PipelineElement> /*InnerPipeline*/) {
    if (Name == MeteringPipelineName) {
        MPM.addPass(MeteringPass());
        return true;
    }
    if (Name == CleanupPipelineName) {
        MPM.addPass(MeteringPass());
        addCleanup(MPM);
        return true;
    }
    return false;
}

void registerCallbacks(PassBuilder& PB) {
    PB.registerOptimizerLastEPCallback(addMetering);
    PB.registerPipelineParsingCallback(parseMeteringPipeline);
}

} // namespace

extern "C" LLVM_ATTRIBUTE_VISIBILITY_DEFAULT PassPluginLibraryInfo llvmGetPassPluginInfo() {
    return {LLVM_PLUGIN_API_VERSION, "TalvexMetering", LLVM_VERSION_STRING, registerCallbacks};
}
