// Registration of the metering with the new pass manager.
//
// Under clang (-fpass-plugin=libTalvexMeteringPass.so) the metering runs at the start of the
// compiler's pipeline, at the end of a pipeline of its own: the target platform's optimisation
// pipeline of the compiler's level (PortablePipeline.h), at every level -O0 included. Under opt
// it is available by name:
//
//   talvex-metering                     the instrumentation alone (what most fixtures check)
//   talvex-metering-cleanup             the instrumentation followed by its clean-up
//   talvex-metering-portable<O0..O3>    what clang runs at that level
#include "Cleanup.h"
#include "MeteringPass.h"
#include "PortablePipeline.h"

#include "llvm/IR/PassManager.h"
#include "llvm/Passes/OptimizationLevel.h"
#include "llvm/Passes/PassBuilder.h"
#include "llvm/Passes/PassPlugin.h"
#include "llvm/Support/Compiler.h"

#include <optional>

using namespace llvm;
using vek::metering::addCleanup;
using vek::metering::MeteringPass;
using vek::metering::PortableMeteringPass;

namespace {

constexpr StringLiteral MeteringPipelineName = "talvex-metering";
constexpr StringLiteral CleanupPipelineName = "talvex-metering-cleanup";
constexpr StringLiteral PortablePipelineName = "talvex-metering-portable";

void addMetering(ModulePassManager& MPM, OptimizationLevel Level) {
    MPM.addPass(PortableMeteringPass(Level));
}

// The level of "talvex-metering-portable<On>".
std::optional<OptimizationLevel> portableLevel(StringRef Name) {
    if (!Name.consume_front(PortablePipelineName) || !Name.consume_front("<") ||
        !Name.consume_back(">")) {
        return std::nullopt;
    }
    const std::pair<StringRef, OptimizationLevel> Levels[] = {{"O0", OptimizationLevel::O0},
                                                              {"O1", OptimizationLevel::O1},
                                                              {"O2", OptimizationLevel::O2},
                                                              {"O3", OptimizationLevel::O3}};
    for (const auto& [Spelling, Level] : Levels) {
        if (Name == Spelling) {
            return Level;
        }
    }
    return std::nullopt;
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
    if (const std::optional<OptimizationLevel> Level = portableLevel(Name)) {
        addMetering(MPM, *Level);
        return true;
    }
    return false;
}

void registerCallbacks(PassBuilder& PB) {
    PB.registerPipelineStartEPCallback(addMetering);
    PB.registerPipelineParsingCallback(parseMeteringPipeline);
}

} // namespace

extern "C" LLVM_ATTRIBUTE_VISIBILITY_DEFAULT PassPluginLibraryInfo llvmGetPassPluginInfo() {
    return {LLVM_PLUGIN_API_VERSION, "TalvexMetering", LLVM_VERSION_STRING, registerCallbacks};
}
