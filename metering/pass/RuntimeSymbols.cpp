#include "RuntimeSymbols.h"

#include "Diagnostics.h"

#include "llvm/ADT/Twine.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"

namespace vek::metering {

using namespace llvm;

namespace {

void reportConflict(const Module& M, StringRef Name, StringRef Expected) {
    reportError(M.getContext(), Twine("'") + Name + "' is already defined, but not as " + Expected);
}

// An accumulator that the module already declares or defines is used as it is (its TLS model
// included); otherwise it is declared the way the runtime defines it. Hidden visibility and the
// initial-exec model make a charge a plain access relative to the thread pointer, with no call.
GlobalVariable* getOrDeclareAccumulator(Module& M, StringRef Name) {
    Type* I64 = Type::getInt64Ty(M.getContext());
    if (GlobalValue* Existing = M.getNamedValue(Name)) {
        auto* Variable = dyn_cast<GlobalVariable>(Existing);
        if (Variable == nullptr || !Variable->isThreadLocal() || Variable->getValueType() != I64) {
            reportConflict(M, Name, "a thread-local i64 variable");
            return nullptr;
        }
        return Variable;
    }
    auto* Variable = new GlobalVariable(M, I64, /*isConstant=*/false, GlobalValue::ExternalLinkage,
                                        /*Initializer=*/nullptr, Name, /*InsertBefore=*/nullptr,
                                        GlobalValue::InitialExecTLSModel);
    Variable->setVisibility(GlobalValue::HiddenVisibility);
    Variable->setAlignment(Align(8));
    return Variable;
}

Function* getOrDeclareCommit(Module& M) {
    auto* CommitType = FunctionType::get(Type::getVoidTy(M.getContext()), /*isVarArg=*/false);
    if (GlobalValue* Existing = M.getNamedValue(CommitName)) {
        auto* Commit = dyn_cast<Function>(Existing);
        if (Commit == nullptr || Commit->getFunctionType() != CommitType) {
            reportConflict(M, CommitName, "a function of type void()");
            return nullptr;
        }
        return Commit;
    }
    Function* Commit = Function::Create(CommitType, GlobalValue::ExternalLinkage, CommitName, M);
    Commit->setVisibility(GlobalValue::HiddenVisibility);
    // The commit either returns or ends the process; it never unwinds, so calling it keeps a
    // nounwind function nounwind.
    Commit->setDoesNotThrow();
    return Commit;
}

} // namespace

std::optional<RuntimeSymbols> getOrDeclareRuntimeSymbols(Module& M) {
    const RuntimeSymbols Symbols{
        .FuelUsed = getOrDeclareAccumulator(M, FuelUsedName),
        .Signature = getOrDeclareAccumulator(M, SignatureName),
        .Commit = getOrDeclareCommit(M),
    };
    if (Symbols.FuelUsed == nullptr || Symbols.Signature == nullptr || Symbols.Commit == nullptr) {
        return std::nullopt;
    }
    return Symbols;
}

bool mayObserveAccumulators(const CallBase& Call) {
    return !isa<IntrinsicInst>(Call) && !Call.isInlineAsm();
}

} // namespace vek::metering
