#include "ModuleTarget.h"

#include "Diagnostics.h"

#include "llvm/ADT/Twine.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Module.h"
#include "llvm/Target/TargetMachine.h"

namespace vek::metering {

using namespace llvm;

namespace {

constexpr StringLiteral TargetAttributeKinds[] = {"target-cpu", "target-features", "tune-cpu"};

// The value of Kind that M's functions share (none if no function has one), or nothing after an
// error if two of them differ.
std::optional<Attribute> sharedAttribute(const Module& M, StringRef Kind) {
    Attribute Shared;
    for (const Function& F : M) {
        const Attribute Value = F.getFnAttribute(Kind);
        if (!Value.isValid()) {
            continue;
        }
        if (Shared.isValid() && Shared != Value) {
            reportError(M.getContext(), Twine("function '") + F.getName() + "' has a " + Kind +
                                            " of its own (" + Value.getValueAsString() +
                                            "): its code would depend on the target");
            return std::nullopt;
        }
        Shared = Value;
    }
    return Shared;
}

} // namespace

std::optional<ModuleTarget> ModuleTarget::takeFrom(Module& M, const TargetMachine& Platform) {
    ModuleTarget Taken;
    for (StringRef Kind : TargetAttributeKinds) {
        const std::optional<Attribute> Shared = sharedAttribute(M, Kind);
        if (!Shared) {
            return std::nullopt;
        }
        Taken.Attributes.push_back(*Shared);
    }
    Taken.Triple = M.getTargetTriple();
    Taken.DataLayout = M.getDataLayoutStr();
    for (Function& F : M) {
        for (StringRef Kind : TargetAttributeKinds) {
            F.removeFnAttr(Kind);
        }
    }
    M.setTargetTriple(Platform.getTargetTriple().str());
    M.setDataLayout(Platform.createDataLayout());
    return Taken;
}

void ModuleTarget::restore(Module& M) const {
    M.setTargetTriple(Triple);
    M.setDataLayout(DataLayout);
    for (Function& F : M) {
        if (F.isIntrinsic()) {
            continue;
        }
        for (const Attribute& Value : Attributes) {
            if (Value.isValid()) {
                F.addFnAttr(Value);
            }
        }
    }
}

} // namespace vek::metering
