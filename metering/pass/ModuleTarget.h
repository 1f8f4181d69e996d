// A module's target: its triple, its data layout and its functions' target attributes (the
// processor, its features, the tuning). The pipeline before the metering sees the module as one
// for the target platform; the module's own target comes back after it.
#pragma once

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Attributes.h"

#include <optional>
#include <string>

namespace llvm {
class Module;
class TargetMachine;
} // namespace llvm

namespace vek::metering {

class ModuleTarget {
public:
    // Takes M's target and gives M the platform's: its triple and data layout, and no target
    // attributes, so that every function is compiled for the platform machine's processor.
    // Nothing, after an error, when M's functions disagree on a target attribute: code for a
    // processor of its own would be a target difference the platform's pipeline cannot undo.
    static std::optional<ModuleTarget> takeFrom(llvm::Module& M,
                                                const llvm::TargetMachine& Platform);

    // Gives M its target back. Every function gets the module's target attributes, those that
    // the pipeline added too.
    void restore(llvm::Module& M) const;

private:
    std::string Triple;
    std::string DataLayout;
    llvm::SmallVector<llvm::Attribute, 3> Attributes;
};

} // namespace vek::metering
