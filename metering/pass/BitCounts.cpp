#include "BitCounts.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/Module.h"

namespace vek::metering {

using namespace llvm;

namespace {

bool isBitCount(const Function& F) {
    const Intrinsic::ID ID = F.getIntrinsicID();
    return ID == Intrinsic::ctlz || ID == Intrinsic::cttz;
}

} // namespace

bool defineBitCountsAtZero(Module& M) {
    bool Changed = false;
    for (Function& F : M) {
        if (!isBitCount(F)) {
            continue;
        }
        for (User* U : F.users()) {
            auto* Call = dyn_cast<IntrinsicInst>(U);
            if (Call == nullptr || Call->getCalledFunction() != &F) {
                continue;
            }
            // Operand 1 is the immediate "is zero poison" flag.
            if (!cast<ConstantInt>(Call->getArgOperand(1))->isZero()) {
                Call->setArgOperand(1, ConstantInt::getFalse(M.getContext()));
                Changed = true;
            }
        }
    }
    return Changed;
}

} // namespace vek::metering
