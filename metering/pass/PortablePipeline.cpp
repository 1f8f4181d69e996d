#include "PortablePipeline.h"

#include "BitCounts.h"
#include "Cleanup.h"
#include "MeteringPass.h"
#include "ModuleTarget.h"
#include "PlatformTarget.h"

#include "llvm/Analysis/CGSCCPassManager.h"
#include "llvm/Analysis/LoopAnalysisManager.h"
#include "llvm/Analysis/TargetLibraryInfo.h"
#include "llvm/IR/Module.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/StandardInstrumentations.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <optional>

namespace vek::metering {

using namespace llvm;

namespace {

// At the end of the platform's pipeline. At -O0 the code stays as written, charges included.
void addMeteringLast(ModulePassManager& MPM, OptimizationLevel Level) {
    MPM.addPass(MeteringPass());
    if (Level != OptimizationLevel::O0) {
        addCleanup(MPM);
    }
}

// Runs the platform's pipeline of Level on M, which is a module for the platform by now, with
// analysis managers of its own: the compiler's hold the build target's cost model. The standard
// instrumentation leaves optnone functions unoptimised, as the compiler's pipeline does.
void runPlatformPipeline(Module& M, TargetMachine& Platform, OptimizationLevel Level) {
    LoopAnalysisManager LAM;
    FunctionAnalysisManager FAM;
    CGSCCAnalysisManager CGAM;
    ModuleAnalysisManager MAM;
    PassInstrumentationCallbacks PIC;
    StandardInstrumentations SI(M.getContext(), /*DebugLogging=*/false);
    SI.registerCallbacks(PIC, &MAM);
    PassBuilder PB(&Platform, PipelineTuningOptions(), std::nullopt, &PIC);
    TargetLibraryInfoImpl Library{Triple(PlatformTriple)};
    FAM.registerPass([&] { return TargetLibraryAnalysis(Library); });
    PB.registerModuleAnalyses(MAM);
    PB.registerCGSCCAnalyses(CGAM);
    PB.registerFunctionAnalyses(FAM);
    PB.registerLoopAnalyses(LAM);
    PB.crossRegisterProxies(LAM, FAM, CGAM, MAM);
    PB.registerOptimizerLastEPCallback(addMeteringLast);
    PB.buildPerModuleDefaultPipeline(Level).run(M, MAM);
}

} // namespace

PreservedAnalyses PortableMeteringPass::run(Module& M, ModuleAnalysisManager& /*MAM*/) {
    // After an error the module is left as it is; the compilation fails because of the error.
    const std::unique_ptr<TargetMachine> Platform = createPlatformMachine(M.getContext());
    if (!Platform) {
        return PreservedAnalyses::all();
    }
    const std::optional<ModuleTarget> Own = ModuleTarget::takeFrom(M, *Platform);
    if (!Own) {
        return PreservedAnalyses::all();
    }
    defineBitCountsAtZero(M);
    runPlatformPipeline(M, *Platform, Level);
    Own->restore(M);
    return PreservedAnalyses::none();
}

} // namespace vek::metering
