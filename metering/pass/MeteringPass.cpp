#include "MeteringPass.h"

#include "BlockConstant.h"
#include "BlockCost.h"
#include "Instrumentation.h"
#include "Manifest.h"
#include "Preconditions.h"
#include "RuntimeSymbols.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

#include <optional>
#include <vector>

namespace vek::metering {

using namespace llvm;

namespace {

// Functions that are defined here but must not, or cannot, be metered.
bool isInstrumented(const Function& F) {
    if (F.isDeclaration()) {
        return false;
    }
    // The runtime's own routines commit and debit; metering them would recurse. The runtime is
    // compiled without the plugin, so this only guards against a misconfigured build.
    if (F.getName() == CommitName || F.getName() == CheckFuelName) {
        return false;
    }
    // An available_externally body is a copy of a definition in another translation unit, kept
    // for inlining and never emitted here; the other translation unit meters the original.
    if (F.hasAvailableExternallyLinkage()) {
        return false;
    }
    // A naked function has no prologue and its body is inline assembly that owns every register:
    // there is no place for a charge or a commit.
    if (F.hasFnAttribute(Attribute::Naked)) {
        return false;
    }
    return true;
}

struct BlockPlan {
    BasicBlock* Block;
    std::uint64_t Cost;
    std::uint64_t Constant;
};

// Costs and constants of F's blocks, computed before anything is inserted, so that the charges
// and commits are not part of any cost.
SmallVector<BlockPlan, 16> planBlocks(Function& F) {
    SmallVector<BlockPlan, 16> Plan;
    std::uint64_t Index = 0;
    for (BasicBlock& BB : F) {
        Plan.push_back({&BB, blockCost(BB), blockConstant(F.getName(), Index)});
        ++Index;
    }
    return Plan;
}

SmallVector<ReturnInst*, 4> returnsOf(Function& F) {
    SmallVector<ReturnInst*, 4> Returns;
    for (BasicBlock& BB : F) {
        if (auto* Ret = dyn_cast<ReturnInst>(BB.getTerminator())) {
            Returns.push_back(Ret);
        }
    }
    return Returns;
}

void instrumentFunction(Function& F, const RuntimeSymbols& Symbols,
                        std::vector<ManifestEntry>& Manifest) {
    const SmallVector<BlockPlan, 16> Plan = planBlocks(F);
    for (const BlockPlan& Block : Plan) {
        insertCharge(*Block.Block, Block.Cost, Block.Constant, Symbols);
    }
    // Only returns commit: not other calls, not resume (unwinding), not unreachable.
    for (ReturnInst* Ret : returnsOf(F)) {
        insertCommit(*Ret, Symbols);
    }
    dropInvalidatedPromises(F);
    for (std::uint64_t Index = 0; Index < Plan.size(); ++Index) {
        Manifest.push_back({F.getName(), Index, Plan[Index].Cost, Plan[Index].Constant});
    }
}

// The functions to instrument, or nothing if the module cannot be metered (the reason has then
// been reported as an error).
std::optional<SmallVector<Function*, 32>> selectFunctions(Module& M) {
    if (!checkNoStaticInitialisers(M)) {
        return std::nullopt;
    }
    SmallVector<Function*, 32> Targets;
    for (Function& F : M) {
        if (!isInstrumented(F)) {
            continue;
        }
        if (!checkNoMustTailCalls(F) || !checkEveryBlockChargeable(F)) {
            return std::nullopt;
        }
        Targets.push_back(&F);
    }
    return Targets;
}

} // namespace

PreservedAnalyses MeteringPass::run(Module& M, ModuleAnalysisManager& /*MAM*/) {
    // After an error the module is left untouched; the compilation fails because of the error.
    const std::optional<SmallVector<Function*, 32>> Targets = selectFunctions(M);
    if (!Targets) {
        return PreservedAnalyses::all();
    }
    std::vector<ManifestEntry> Manifest;
    if (!Targets->empty()) {
        const std::optional<RuntimeSymbols> Symbols = getOrDeclareRuntimeSymbols(M);
        if (!Symbols) {
            return PreservedAnalyses::none();
        }
        for (Function* F : *Targets) {
            instrumentFunction(*F, *Symbols, Manifest);
        }
    }
    writeManifestIfRequested(M, Manifest);
    return Targets->empty() ? PreservedAnalyses::all() : PreservedAnalyses::none();
}

} // namespace vek::metering
