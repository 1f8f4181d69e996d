#include "TargetNeutralForm.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/AttributeMask.h"
#include "llvm/IR/Attributes.h"
#include "llvm/IR/DebugInfo.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Operator.h"

namespace vek::metering {

using namespace llvm;

namespace {

// The width of a pointer on every 64-bit target.
constexpr unsigned PointerBits = 64;

// The attributes of arguments and results that are the target's: alignment and extension.
AttributeMask targetValueAttributes() {
    AttributeMask Mask;
    for (Attribute::AttrKind Kind :
         {Attribute::Alignment, Attribute::ZExt, Attribute::SExt, Attribute::InReg}) {
        Mask.addAttribute(Kind);
    }
    return Mask;
}

AttributeList withoutTargetAttributes(LLVMContext& Context, AttributeList Attributes,
                                      unsigned Arguments) {
    const AttributeMask ValueMask = targetValueAttributes();
    AttributeMask FunctionMask;
    FunctionMask.addAttribute(Attribute::StackAlignment);
    for (const Attribute& A : Attributes.getFnAttrs()) {
        if (A.isStringAttribute()) {
            FunctionMask.addAttribute(A.getKindAsString());
        }
    }
    Attributes = Attributes.removeFnAttributes(Context, FunctionMask);
    Attributes = Attributes.removeRetAttributes(Context, ValueMask);
    for (unsigned Arg = 0; Arg < Arguments; ++Arg) {
        Attributes = Attributes.removeParamAttributes(Context, Arg, ValueMask);
    }
    return Attributes;
}

// Every alignment an instruction states becomes 1.
void forgetAlignment(Instruction& I) {
    const Align None(1);
    if (auto* Slot = dyn_cast<AllocaInst>(&I)) {
        Slot->setAlignment(None);
    } else if (auto* Load = dyn_cast<LoadInst>(&I)) {
        Load->setAlignment(None);
    } else if (auto* Store = dyn_cast<StoreInst>(&I)) {
        Store->setAlignment(None);
    } else if (auto* Update = dyn_cast<AtomicRMWInst>(&I)) {
        Update->setAlignment(None);
    } else if (auto* Exchange = dyn_cast<AtomicCmpXchgInst>(&I)) {
        Exchange->setAlignment(None);
    }
}

// A pointer stored as the 64-bit integer it converts to is stored as the pointer.
void storePointersAsPointers(Function& F) {
    SmallVector<Instruction*, 8> Unused;
    for (Instruction& I : instructions(F)) {
        auto* Store = dyn_cast<StoreInst>(&I);
        auto* Cast = Store ? dyn_cast<PtrToIntOperator>(Store->getValueOperand()) : nullptr;
        if (!Cast || !Cast->getType()->isIntegerTy(PointerBits)) {
            continue;
        }
        Store->setOperand(0, Cast->getPointerOperand());
        if (auto* CastInstruction = dyn_cast<Instruction>(Cast);
            CastInstruction && CastInstruction->use_empty()) {
            Unused.push_back(CastInstruction);
        }
    }
    for (Instruction* I : Unused) {
        I->eraseFromParent();
    }
}

// A 64-bit integer loaded only to become a pointer is the pointer loaded.
void loadPointersAsPointers(Function& F) {
    SmallVector<IntToPtrInst*, 8> Casts;
    for (Instruction& I : instructions(F)) {
        if (auto* Cast = dyn_cast<IntToPtrInst>(&I)) {
            Casts.push_back(Cast);
        }
    }
    for (IntToPtrInst* Cast : Casts) {
        auto* Load = dyn_cast<LoadInst>(Cast->getOperand(0));
        if (!Load || !Load->hasOneUse() || !Load->getType()->isIntegerTy(PointerBits)) {
            continue;
        }
        auto* AsPointer = new LoadInst(Cast->getType(), Load->getPointerOperand(), "",
                                       Load->isVolatile(), Load->getAlign(), Load->getOrdering(),
                                       Load->getSyncScopeID(), Load->getIterator());
        Cast->replaceAllUsesWith(AsPointer);
        Cast->eraseFromParent();
        Load->eraseFromParent();
    }
}

// Local values are numbered in print, as a compiler that drops their names leaves them.
void forgetLocalNames(Function& F) {
    for (Argument& Arg : F.args()) {
        Arg.setName("");
    }
    for (BasicBlock& Block : F) {
        Block.setName("");
        for (Instruction& I : Block) {
            I.setName("");
        }
    }
}

void neutraliseFunction(Function& F) {
    LLVMContext& Context = F.getContext();
    storePointersAsPointers(F);
    loadPointersAsPointers(F);
    forgetLocalNames(F);
    F.clearMetadata();
    F.setAlignment(MaybeAlign());
    F.setAttributes(withoutTargetAttributes(Context, F.getAttributes(), F.arg_size()));
    for (Instruction& I : instructions(F)) {
        I.dropUnknownNonDebugMetadata();
        forgetAlignment(I);
        if (auto* Call = dyn_cast<CallBase>(&I)) {
            Call->setAttributes(
                withoutTargetAttributes(Context, Call->getAttributes(), Call->arg_size()));
        }
    }
}

} // namespace

void removeTargetDescription(Module& M) {
    M.setTargetTriple("");
    M.setDataLayout("");
    M.setModuleIdentifier("");
    M.setSourceFileName("");
    StripDebugInfo(M);
    if (NamedMDNode* Flags = M.getModuleFlagsMetadata()) {
        M.eraseNamedMetadata(Flags);
    }
    for (GlobalVariable& Variable : M.globals()) {
        Variable.setAlignment(MaybeAlign());
        Variable.clearMetadata();
    }
    for (Function& F : M) {
        neutraliseFunction(F);
    }
}

} // namespace vek::metering
