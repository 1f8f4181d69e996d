/*
 * Decides, without changing any IR, whether a module can be instrumented. The pass runs the
 * module-wide check first and then the two function checks on the functions it would instrument,
 * all before the first charge is inserted. Each check stops at the first violation it finds and
 * reports only that one.
 */
#include "Preconditions.h"

#include "Diagnostics.h"

#include "llvm/IR/BasicBlock.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"

namespace vek::metering {

using namespace llvm;

namespace {

// The name of the constructor of the first entry, for the diagnostic.
StringRef firstConstructorName(const ConstantArray& Entries) {
    // Entries must not be empty, which the caller checks first. An entry is a struct of priority,
    // function and associated data, so operand 1 is the constructor. An all-zero entry is not a
    // ConstantStruct and takes the fallback.
    const auto* Entry = dyn_cast<ConstantStruct>(Entries.getOperand(0));
    if (Entry == nullptr || Entry->getNumOperands() < 2) {
        return "<unknown>";
    }
    const Value* Constructor = Entry->getOperand(1)->stripPointerCasts();
    return Constructor->hasName() ? Constructor->getName() : StringRef("<unnamed>");
}

} // namespace

bool checkNoStaticInitialisers(const Module& M) {
    const GlobalVariable* Constructors = M.getNamedGlobal("llvm.global_ctors");
    if (Constructors == nullptr || !Constructors->hasInitializer()) {
        return true;
    }
    // An empty list is a zero-length array, which is not a ConstantArray.
    const auto* Entries = dyn_cast<ConstantArray>(Constructors->getInitializer());
    if (Entries == nullptr || Entries->getNumOperands() == 0) {
        return true;
    }
    reportError(M.getContext(), Twine("module '") + M.getSourceFileName() +
                                    "' has static initialisers (llvm.global_ctors, first '" +
                                    firstConstructorName(*Entries) +
                                    "'): they would run metered code when the library is "
                                    "loaded; use constant initialisation");
    return false;
}

bool checkNoMustTailCalls(const Function& F) {
    for (const Instruction& I : instructions(F)) {
        const auto* Call = dyn_cast<CallInst>(&I);
        // insertCommit clears only the plain tail marker, so a musttail call would keep its own
        // with a commit between it and the return, which LLVM's verifier rejects.
        if (Call != nullptr && Call->isMustTailCall()) {
            reportError(F.getContext(), Twine("function '") + F.getName() +
                                            "' contains a musttail call; the commit before its "
                                            "return could not follow the call");
            return false;
        }
    }
    return true;
}

bool checkEveryBlockChargeable(const Function& F) {
    for (const BasicBlock& BB : F) {
        // insertCharge merely asserts this condition, so without assertions this check alone keeps
        // it from dereferencing the end iterator. A block holding just a branch passes, because
        // the charge can go before the branch.
        if (BB.getFirstInsertionPt() == BB.end()) {
            reportError(F.getContext(), Twine("function '") + F.getName() +
                                            "' has a block that cannot take a charge "
                                            "(funclet-based exception handling is not "
                                            "supported)");
            return false;
        }
    }
    return true;
}

} // namespace vek::metering
