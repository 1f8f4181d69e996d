#include "Diagnostics.h"

#include "llvm/IR/DiagnosticInfo.h"
#include "llvm/IR/DiagnosticPrinter.h"
#include "llvm/IR/LLVMContext.h"

#include <string>

namespace vek::metering {

using namespace llvm;

namespace {

// A diagnostic kind of its own, the way plugins are meant to add diagnostics.
const int MeteringDiagnosticKind = getNextAvailablePluginDiagnosticKind();

class MeteringDiagnostic : public DiagnosticInfo {
public:
    explicit MeteringDiagnostic(const Twine& Message)
        : DiagnosticInfo(MeteringDiagnosticKind, DS_Error), Message(Message.str()) {}

    void print(DiagnosticPrinter& Printer) const override {
        Printer << "talvex-metering: " << Message;
    }

private:
    std::string Message;
};

} // namespace

void reportError(LLVMContext& Context, const Twine& Message) {
    Context.diagnose(MeteringDiagnostic(Message));
}

} // namespace vek::metering
