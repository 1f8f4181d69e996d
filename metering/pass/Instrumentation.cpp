#include "Instrumentation.h"

#include "RuntimeSymbols.h"

#include "llvm/IR/Attributes.h"
#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/IntrinsicInst.h"

#include <cassert>

namespace vek::metering {

using namespace llvm;

namespace {

// Both accumulators are 64-bit integers aligned to 8 bytes on every target.
constexpr Align AccumulatorAlign = Align::Constant<8>();

// Markers that produce no code (debug info, lifetime ends, assumptions) do not take a call out of
// tail position, so they are looked through when searching for it.
bool isCodeFreeMarker(const Instruction& I) {
    const auto* II = dyn_cast<IntrinsicInst>(&I);
    return II != nullptr && II->isAssumeLikeIntrinsic();
}

// The last call before Ret, if only code-free markers and non-call instructions follow it.
CallInst* lastCallBefore(ReturnInst& Ret) {
    for (Instruction* I = Ret.getPrevNode(); I != nullptr; I = I->getPrevNode()) {
        auto* Call = dyn_cast<CallInst>(I);
        if (Call != nullptr && !isCodeFreeMarker(*Call)) {
            return Call;
        }
    }
    return nullptr;
}

// The kinds of promise that instrumentation breaks; parameter attributes stay valid.
constexpr Attribute::AttrKind InvalidatedPromises[] = {
    Attribute::Memory,       // the function now reads and writes global memory
    Attribute::WillReturn,   // a commit may end the process
    Attribute::Speculatable, // executing it has side effects
};

} // namespace

void insertCharge(BasicBlock& BB, std::uint64_t Cost, std::uint64_t Constant,
                  const RuntimeSymbols& Symbols) {
    const BasicBlock::iterator Point = BB.getFirstInsertionPt();
    assert(Point != BB.end() && "the block has no insertion point");
    insertChargeBefore(*Point, Cost, Constant, *Symbols.FuelUsed, *Symbols.Signature);
}

void insertChargeBefore(Instruction& Point, std::uint64_t Cost, std::uint64_t Constant,
                        GlobalVariable& FuelUsed, GlobalVariable& Signature) {
    // The charge takes the debug location of the instruction that it precedes.
    IRBuilder<> Builder(&Point);
    Type* I64 = Builder.getInt64Ty();

    // Fuel first, signature second.
    LoadInst* Fuel = Builder.CreateAlignedLoad(I64, &FuelUsed, AccumulatorAlign, "fuel");
    Value* Charged = Builder.CreateAdd(Fuel, Builder.getInt64(Cost), "fuel.charged");
    Builder.CreateAlignedStore(Charged, &FuelUsed, AccumulatorAlign);

    LoadInst* Prior = Builder.CreateAlignedLoad(I64, &Signature, AccumulatorAlign, "signature");
    Value* Folded = Builder.CreateXor(Prior, Builder.getInt64(Constant), "signature.folded");
    Builder.CreateAlignedStore(Folded, &Signature, AccumulatorAlign);
}

void insertCommit(ReturnInst& Ret, const RuntimeSymbols& Symbols) {
    if (CallInst* Last = lastCallBefore(Ret);
        Last != nullptr && Last->getTailCallKind() == CallInst::TCK_Tail) {
        Last->setTailCallKind(CallInst::TCK_None);
    }
    // The commit takes the return's debug location.
    IRBuilder<> Builder(&Ret);
    CallInst* Commit = Builder.CreateCall(Symbols.Commit);
    // It stays a call followed by the return, also if later passes look for tail calls: every
    // return of an instrumented function is then visibly preceded by its commit.
    Commit->setTailCallKind(CallInst::TCK_NoTail);
}

void dropInvalidatedPromises(Function& F) {
    for (const Attribute::AttrKind Kind : InvalidatedPromises) {
        F.removeFnAttr(Kind);
    }
    for (User* U : F.users()) {
        auto* Call = dyn_cast<CallBase>(U);
        if (Call == nullptr || Call->getCalledOperand() != &F) {
            continue;
        }
        for (const Attribute::AttrKind Kind : InvalidatedPromises) {
            Call->removeFnAttr(Kind);
        }
    }
}

} // namespace vek::metering
