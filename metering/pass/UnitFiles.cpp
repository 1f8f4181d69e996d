#include "UnitFiles.h"

#include "BlockConstant.h"
#include "Diagnostics.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace vek::metering {

using namespace llvm;

namespace {

// Eight hex digits that tell apart source files with the same base name.
std::string sourceNameTag(StringRef SourceFileName) {
    const std::uint64_t Hash = hashName(SourceFileName);
    return utohexstr(static_cast<std::uint32_t>(Hash ^ (Hash >> 32)), /*LowerCase=*/true, 8);
}

std::string unitFileName(StringRef SourceFileName, StringRef Extension) {
    std::string Name = sys::path::filename(SourceFileName).str();
    for (char& C : Name) {
        if (!isAlnum(C)) {
            C = '_';
        }
    }
    if (Name.empty()) {
        Name = "module";
    }
    return Name + "." + sourceNameTag(SourceFileName) + Extension.str();
}

void reportWriteFailure(const Module& M, StringRef What, StringRef Path, StringRef Reason) {
    reportError(M.getContext(), Twine("cannot write ") + What + " '" + Path + "': " + Reason);
}

} // namespace

void writeUnitFileIfRequested(const Module& M, StringRef Extension, StringRef What,
                              function_ref<void(raw_ostream&)> Write) {
    const std::optional<std::string> Directory = sys::Process::GetEnv(ManifestDirVariable);
    if (!Directory || Directory->empty()) {
        return;
    }
    SmallString<256> Path(*Directory);
    sys::path::append(Path, unitFileName(M.getSourceFileName(), Extension));
    if (const std::error_code Failure = sys::fs::create_directories(*Directory)) {
        reportWriteFailure(M, What, Path, Failure.message());
        return;
    }
    // writeToOutput writes a temporary file next to the target and renames it into place.
    Error Written = writeToOutput(Path, [&](raw_ostream& Out) {
        Write(Out);
        return Error::success();
    });
    if (Written) {
        reportWriteFailure(M, What, Path, toString(std::move(Written)));
    }
}

} // namespace vek::metering
