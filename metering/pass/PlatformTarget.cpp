#include "PlatformTarget.h"

#include "Diagnostics.h"

#include "llvm/ADT/Twine.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include <optional>
#include <string>

namespace vek::metering {

using namespace llvm;

std::unique_ptr<TargetMachine> createPlatformMachine(LLVMContext& Context) {
    std::string Error;
    const Target* Platform = TargetRegistry::lookupTarget(PlatformTriple, Error);
    if (Platform == nullptr) {
        reportError(Context, Twine("the metering needs the compiler's backend for ") +
                                 PlatformTriple + ", the target platform: " + Error);
        return nullptr;
    }
    return std::unique_ptr<TargetMachine>(Platform->createTargetMachine(
        PlatformTriple, PlatformCPU, PlatformFeatures, TargetOptions(), Reloc::PIC_, std::nullopt,
        CodeGenOptLevel::Aggressive));
}

} // namespace vek::metering
