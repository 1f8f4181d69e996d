/*
 * Rewrites one function so that its updates of the two accumulators go to stack slots, with the
 * globals brought up to date only where other code may read them. The run method first checks,
 * changing nothing, that the function qualifies, then pairs each global with a slot in a Shadow.
 * Existing accesses are redirected before synchronise adds its copies around observing calls,
 * landing pads and resumes; in the other order, redirection would also catch the copies' own
 * accesses to the globals.
 */
#include "AccumulatorShadow.h"

#include "RuntimeSymbols.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Transforms/Utils/BasicBlockUtils.h"

namespace vek::metering {

using namespace llvm;

namespace {

constexpr Align AccumulatorAlign = Align::Constant<8>();

class Shadow {
public:
    Shadow(GlobalVariable& Accumulator, AllocaInst& Local)
        : Accumulator(Accumulator), Local(Local) {}

    void writeBackBefore(Instruction& Point) const {
        IRBuilder<> Builder(&Point);
        Value* Pending = Builder.CreateAlignedLoad(Builder.getInt64Ty(), &Local, AccumulatorAlign);
        Builder.CreateAlignedStore(Pending, &Accumulator, AccumulatorAlign);
    }

    void reloadBefore(Instruction& Point) const {
        IRBuilder<> Builder(&Point);
        Value* Current =
            Builder.CreateAlignedLoad(Builder.getInt64Ty(), &Accumulator, AccumulatorAlign);
        Builder.CreateAlignedStore(Current, &Local, AccumulatorAlign);
    }

    // Redirects the charges' loads and stores of the accumulator to the local.
    void redirectCharges(Function& F) const {
        // Setting a use unlinks it from the list being walked, so the iterator must step ahead
        // first. Uses in other functions stay, because the local exists only in F.
        for (Use& U : make_early_inc_range(Accumulator.uses())) {
            auto* Access = dyn_cast<Instruction>(U.getUser());
            if (Access != nullptr && Access->getFunction() == &F) {
                U.set(&Local);
            }
        }
    }

private:
    GlobalVariable& Accumulator;
    AllocaInst& Local;
};

// Only loads and stores address the accumulators in instrumented code; anything else (its
// address taken, a call with it as an argument) leaves the function as it is.
bool onlyLoadedAndStored(const GlobalVariable& Accumulator, const Function& F, bool& Used) {
    for (const User* U : Accumulator.users()) {
        const auto* Access = dyn_cast<Instruction>(U);
        if (Access == nullptr || Access->getFunction() != &F) {
            continue;
        }
        Used = true;
        const auto* Store = dyn_cast<StoreInst>(Access);
        // A store qualifies only with the accumulator as its address; storing the accumulator as
        // the value would let its address escape.
        if (!isa<LoadInst>(Access) &&
            (Store == nullptr || Store->getValueOperand() == &Accumulator)) {
            return false;
        }
    }
    return true;
}

bool hasUnsupportedControlFlow(const Function& F) {
    for (const BasicBlock& BB : F) {
        const Instruction* Terminator = BB.getTerminator();
        // The copies that synchronise inserts cover plain calls, invokes, landing pads and
        // resumes, so callbr and funclet-style exception handling are turned away here.
        if (isa<CallBrInst>(Terminator) || Terminator->isEHPad() ||
            isa<CatchSwitchInst>(Terminator) || isa<CleanupReturnInst>(Terminator) ||
            isa<CatchReturnInst>(Terminator)) {
            return true;
        }
    }
    return false;
}

// With 10 in the global on entry, a charge of 4 makes the local 14, which the write-back shows to
// the callee. If the callee adds 7, the reload brings in 21; without it the next write-back would
// wipe out those 7.
void synchronise(Function& F, ArrayRef<Shadow> Shadows) {
    SmallVector<CallBase*, 16> Calls;
    SmallVector<LandingPadInst*, 4> Pads;
    SmallVector<ResumeInst*, 4> Resumes;
    for (BasicBlock& BB : F) {
        for (Instruction& I : BB) {
            if (auto* Call = dyn_cast<CallBase>(&I);
                Call != nullptr && mayObserveAccumulators(*Call)) {
                Calls.push_back(Call);
            } else if (auto* Pad = dyn_cast<LandingPadInst>(&I)) {
                Pads.push_back(Pad);
            } else if (auto* Resume = dyn_cast<ResumeInst>(&I)) {
                Resumes.push_back(Resume);
            }
        }
    }
    for (CallBase* Call : Calls) {
        for (const Shadow& S : Shadows) {
            S.writeBackBefore(*Call);
        }
        Instruction* After = nullptr;
        if (auto* Invoke = dyn_cast<InvokeInst>(Call)) {
            // An invoke ends its block, so the reload goes on its normal edge. In a destination
            // shared with other predecessors it would discard charges still pending in the local
            // on those paths.
            BasicBlock* Normal = SplitEdge(Invoke->getParent(), Invoke->getNormalDest());
            After = &*Normal->getFirstInsertionPt();
        } else {
            After = Call->getNextNode();
        }
        for (const Shadow& S : Shadows) {
            S.reloadBefore(*After);
        }
    }
    for (LandingPadInst* Pad : Pads) {
        // Looked up only now, so that the reload lands ahead of any write-back already placed at
        // the top of this block.
        Instruction* After = &*Pad->getParent()->getFirstInsertionPt();
        for (const Shadow& S : Shadows) {
            S.reloadBefore(*After);
        }
    }
    // The local disappears with the frame, so charges made during cleanup must reach the global
    // before unwinding goes on.
    for (ResumeInst* Resume : Resumes) {
        for (const Shadow& S : Shadows) {
            S.writeBackBefore(*Resume);
        }
    }
}

} // namespace

PreservedAnalyses AccumulatorShadowPass::run(Function& F, FunctionAnalysisManager& /*FAM*/) {
    Module& M = *F.getParent();
    GlobalVariable* Accumulators[] = {M.getGlobalVariable(FuelUsedName, true),
                                      M.getGlobalVariable(SignatureName, true)};
    bool Used = false;
    for (GlobalVariable* Accumulator : Accumulators) {
        if (Accumulator == nullptr || !onlyLoadedAndStored(*Accumulator, F, Used)) {
            return PreservedAnalyses::all();
        }
    }
    if (!Used || hasUnsupportedControlFlow(F)) {
        return PreservedAnalyses::all();
    }

    // The locals start from the accumulators' values on entry.
    BasicBlock& Entry = F.getEntryBlock();
    // Slots in the entry block are allocated once per call of the function, even when the charges
    // sit in a loop, and can be promoted to registers.
    IRBuilder<> Builder(&Entry, Entry.getFirstInsertionPt());
    SmallVector<Shadow, 2> Shadows;
    for (GlobalVariable* Accumulator : Accumulators) {
        AllocaInst* Local =
            Builder.CreateAlloca(Builder.getInt64Ty(), nullptr, Accumulator->getName() + ".shadow");
        Local->setAlignment(AccumulatorAlign);
        Shadows.emplace_back(*Accumulator, *Local);
    }
    for (const Shadow& S : Shadows) {
        S.redirectCharges(F);
    }
    synchronise(F, Shadows);
    for (const Shadow& S : Shadows) {
        S.reloadBefore(*Builder.GetInsertPoint());
    }
    return PreservedAnalyses::none();
}

} // namespace vek::metering
