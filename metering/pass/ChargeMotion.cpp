#include "ChargeMotion.h"

#include "Instrumentation.h"
#include "RuntimeSymbols.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/PostOrderIterator.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/CFG.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/InstrTypes.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Transforms/Utils/BasicBlockUtils.h"

#include <cstdint>
#include <optional>

namespace vek::metering {

using namespace llvm;

namespace {

// What one or more charges add up to: fuel adds, constants fold by exclusive or.
struct Amount {
    std::uint64_t Cost = 0;
    std::uint64_t Constant = 0;

    bool empty() const { return Cost == 0; }
    void take(Amount& Other) {
        Cost += Other.Cost;
        Constant ^= Other.Constant;
        Other = {};
    }
};

// A charge as the instrumentation inserts it, at a block's first insertion point.
struct ChargeSite {
    SmallVector<Instruction*, 6> Instructions;
    Amount Charged;
};

// Matches `load Accumulator; Opcode load, constant; store result, Accumulator` at At, appending
// the three instructions to Taken and advancing At past them.
std::optional<std::uint64_t> matchUpdate(BasicBlock::iterator& At, BasicBlock::iterator End,
                                         const GlobalVariable& Accumulator,
                                         Instruction::BinaryOps Opcode,
                                         SmallVectorImpl<Instruction*>& Taken) {
    auto next = [&]() -> Instruction* { return At == End ? nullptr : &*At++; };
    auto* Load = dyn_cast_or_null<LoadInst>(next());
    auto* Update = dyn_cast_or_null<BinaryOperator>(next());
    auto* Store = dyn_cast_or_null<StoreInst>(next());
    if (Load == nullptr || Update == nullptr || Store == nullptr ||
        Load->getPointerOperand() != &Accumulator || Update->getOpcode() != Opcode ||
        Update->getOperand(0) != Load || !Load->hasOneUse() || !Update->hasOneUse() ||
        Store->getValueOperand() != Update || Store->getPointerOperand() != &Accumulator) {
        return std::nullopt;
    }
    auto* Operand = dyn_cast<ConstantInt>(Update->getOperand(1));
    if (Operand == nullptr) {
        return std::nullopt;
    }
    Taken.append({Load, Update, Store});
    return Operand->getZExtValue();
}

std::optional<ChargeSite> findCharge(BasicBlock& BB, const GlobalVariable& FuelUsed,
                                     const GlobalVariable& Signature) {
    ChargeSite Site;
    BasicBlock::iterator At = BB.getFirstInsertionPt();
    const std::optional<std::uint64_t> Cost =
        matchUpdate(At, BB.end(), FuelUsed, Instruction::Add, Site.Instructions);
    const std::optional<std::uint64_t> Constant =
        matchUpdate(At, BB.end(), Signature, Instruction::Xor, Site.Instructions);
    if (!Cost || !Constant || *Cost == 0) {
        return std::nullopt;
    }
    Site.Charged = {*Cost, *Constant};
    return Site;
}

bool makesObservingCall(const BasicBlock& BB) {
    for (const Instruction& I : BB) {
        if (const auto* Call = dyn_cast<CallBase>(&I);
            Call != nullptr && mayObserveAccumulators(*Call)) {
            return true;
        }
    }
    return false;
}

// The blocks that BB's charge may move down into, or nothing.
std::optional<SmallVector<BasicBlock*, 4>> targetsBelow(BasicBlock& BB) {
    const Instruction* Terminator = BB.getTerminator();
    if ((!isa<BranchInst>(Terminator) && !isa<SwitchInst>(Terminator)) || makesObservingCall(BB)) {
        return std::nullopt;
    }
    SmallVector<BasicBlock*, 4> Targets;
    SmallPtrSet<BasicBlock*, 4> Seen;
    for (BasicBlock* Successor : successors(&BB)) {
        if (Successor == &BB || Successor->isEHPad() || Successor->getUniquePredecessor() != &BB) {
            return std::nullopt;
        }
        if (Seen.insert(Successor).second) {
            Targets.push_back(Successor);
        }
    }
    return Targets;
}

// How BB's charge can reach the end of the edge from Predecessor: that block branches
// unconditionally to BB, or the edge can be split by a block of its own that does, or neither.
enum class Edge { Unconditional, Splittable, Fixed };

// Blocks numbered in reverse post-order: an edge to a block that is not numbered higher than its
// source goes back, as to the head of a loop.
using BlockOrder = DenseMap<const BasicBlock*, unsigned>;

Edge edgeInto(const BasicBlock& BB, const BasicBlock& Predecessor, const BlockOrder& Order) {
    const Instruction* Terminator = Predecessor.getTerminator();
    const auto* Branch = dyn_cast<BranchInst>(Terminator);
    if (&Predecessor == &BB) {
        return Edge::Fixed;
    }
    if (Branch != nullptr && Branch->isUnconditional()) {
        return Edge::Unconditional;
    }
    // Only an edge of a branch that nothing before it could observe is worth a block: the
    // predecessor's own charge can then move down into that block too. An edge that goes back is
    // not split: a block of its own there would be charged on every pass through the loop, where
    // the head's charge is better moved down into the loop's body.
    const auto From = Order.find(&Predecessor);
    const auto To = Order.find(&BB);
    if ((Branch == nullptr && !isa<SwitchInst>(Terminator)) || makesObservingCall(Predecessor) ||
        !BB.hasNPredecessorsOrMore(2) || count(successors(&Predecessor), &BB) != 1 ||
        From == Order.end() || To == Order.end() || From->second >= To->second) {
        return Edge::Fixed;
    }
    return Edge::Splittable;
}

// The predecessors whose edges to BB must be split so that BB's charge can move up into all its
// predecessors, or nothing if it cannot.
std::optional<SmallVector<BasicBlock*, 4>> edgesToSplitAbove(BasicBlock& BB,
                                                             const BlockOrder& Order) {
    if (BB.isEntryBlock() || BB.isEHPad() || pred_empty(&BB)) {
        return std::nullopt;
    }
    SmallVector<BasicBlock*, 4> Split;
    for (BasicBlock* Predecessor : predecessors(&BB)) {
        switch (edgeInto(BB, *Predecessor, Order)) {
        case Edge::Fixed:
            return std::nullopt;
        case Edge::Splittable:
            Split.push_back(Predecessor);
            break;
        case Edge::Unconditional:
            break;
        }
    }
    return Split;
}

// Whether BB's charge may move up into all its predecessors as they are.
bool movesUp(BasicBlock& BB, const BlockOrder& Order) {
    const std::optional<SmallVector<BasicBlock*, 4>> Split = edgesToSplitAbove(BB, Order);
    return Split && Split->empty();
}

BlockOrder numberInReversePostOrder(Function& F) {
    BlockOrder Order;
    for (BasicBlock* BB : ReversePostOrderTraversal<Function*>(&F)) {
        const unsigned Position = Order.size();
        Order[BB] = Position;
    }
    return Order;
}

bool hasFuncletPads(const Function& F) {
    for (const BasicBlock& BB : F) {
        if (BB.isEHPad() && !BB.isLandingPad()) {
            return true;
        }
    }
    return false;
}

} // namespace

PreservedAnalyses ChargeMotionPass::run(Function& F, FunctionAnalysisManager& /*FAM*/) {
    Module& M = *F.getParent();
    GlobalVariable* FuelUsed = M.getGlobalVariable(FuelUsedName, true);
    GlobalVariable* Signature = M.getGlobalVariable(SignatureName, true);
    if (F.isDeclaration() || FuelUsed == nullptr || Signature == nullptr || hasFuncletPads(F)) {
        return PreservedAnalyses::all();
    }
    // Every block must carry its charge as the instrumentation made it; otherwise (a function
    // that is not instrumented) nothing moves.
    DenseMap<BasicBlock*, ChargeSite> Sites;
    for (BasicBlock& BB : F) {
        std::optional<ChargeSite> Site = findCharge(BB, *FuelUsed, *Signature);
        if (!Site) {
            return PreservedAnalyses::all();
        }
        Sites[&BB] = std::move(*Site);
    }

    // What each block charges on entry (Top) and just before its terminator (Bottom).
    DenseMap<BasicBlock*, Amount> Top;
    DenseMap<BasicBlock*, Amount> Bottom;
    for (auto& [Block, Site] : Sites) {
        Top[Block] = Site.Charged;
    }
    // The edges into a block whose charge can move up once they are split.
    const BlockOrder Before = numberInReversePostOrder(F);
    SmallVector<std::pair<BasicBlock*, BasicBlock*>, 8> Edges;
    for (BasicBlock& BB : F) {
        if (std::optional<SmallVector<BasicBlock*, 4>> Split = edgesToSplitAbove(BB, Before)) {
            for (BasicBlock* Predecessor : *Split) {
                Edges.emplace_back(Predecessor, &BB);
            }
        }
    }
    for (auto [From, To] : Edges) {
        SplitEdge(From, To);
    }
    // Down first, in reverse post-order, so that a charge can move on through several blocks.
    const ReversePostOrderTraversal<Function*> Traversal(&F);
    const SmallVector<BasicBlock*, 32> Blocks(Traversal.begin(), Traversal.end());
    const BlockOrder After = numberInReversePostOrder(F);
    for (BasicBlock* BB : Blocks) {
        if (std::optional<SmallVector<BasicBlock*, 4>> Targets = targetsBelow(*BB)) {
            for (BasicBlock* Target : *Targets) {
                Amount Moving = Top[BB];
                Top[Target].take(Moving);
            }
            Top[BB] = {};
        }
    }
    // Then up, in post-order, for the same reason. Within a block that makes no call nothing reads
    // the accumulators between its start and its branch, so a charge that arrives there joins the
    // block's own and may move on up with it.
    for (BasicBlock* BB : reverse(Blocks)) {
        if (!Top[BB].empty() && movesUp(*BB, After)) {
            for (BasicBlock* Predecessor : predecessors(BB)) {
                Amount Moving = Top[BB];
                (makesObservingCall(*Predecessor) ? Bottom : Top)[Predecessor].take(Moving);
            }
            Top[BB] = {};
        }
    }

    for (auto& [Block, Site] : Sites) {
        for (Instruction* I : reverse(Site.Instructions)) {
            I->eraseFromParent();
        }
    }
    for (BasicBlock& BB : F) {
        if (const Amount& Entry = Top[&BB]; !Entry.empty()) {
            insertChargeBefore(*BB.getFirstInsertionPt(), Entry.Cost, Entry.Constant, *FuelUsed,
                               *Signature);
        }
        if (const Amount& Exit = Bottom[&BB]; !Exit.empty()) {
            insertChargeBefore(*BB.getTerminator(), Exit.Cost, Exit.Constant, *FuelUsed,
                               *Signature);
        }
    }
    return PreservedAnalyses::none();
}

} // namespace vek::metering
