/*
 * Writes the blocks charged in one module to a tab-separated text file when an environment
 * variable names a directory. The file name comes from the module's source file name, and entries
 * are written in the order given. A failure to create the directory or write the file becomes a
 * compile error through reportError.
 */
#include "Manifest.h"

#include "BlockConstant.h"
#include "Diagnostics.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Format.h"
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
    // Xor-ing the upper half into the lower lets all 64 bits affect the tag, and the width of 8
    // pads with zeros: a hash of 0x0000000100000002 gives 00000003.
    return utohexstr(static_cast<std::uint32_t>(Hash ^ (Hash >> 32)), /*LowerCase=*/true, 8);
}

std::string manifestFileName(StringRef SourceFileName) {
    std::string Name = sys::path::filename(SourceFileName).str();
    // a-b.cpp and a_b.cpp both become a_b_cpp here, so only the tag keeps their manifests apart.
    for (char& C : Name) {
        if (!isAlnum(C)) {
            C = '_';
        }
    }
    if (Name.empty()) {
        Name = "module";
    }
    return Name + "." + sourceNameTag(SourceFileName) + ".manifest.tsv";
}

void writeEntries(raw_ostream& Out, ArrayRef<ManifestEntry> Entries) {
    for (const ManifestEntry& Entry : Entries) {
        // The width of 18 includes the 0x prefix: 255 prints as 0x00000000000000ff.
        Out << Entry.Function << '\t' << Entry.BlockIndex << '\t' << Entry.Cost << '\t'
            << format_hex(Entry.Constant, 18) << '\n';
    }
}

void reportWriteFailure(const Module& M, StringRef Path, StringRef Reason) {
    reportError(M.getContext(), Twine("cannot write the manifest '") + Path + "': " + Reason);
}

} // namespace

// Empty Entries still produce a file, with no lines in it.
void writeManifestIfRequested(const Module& M, ArrayRef<ManifestEntry> Entries) {
    const std::optional<std::string> Directory = sys::Process::GetEnv(ManifestDirVariable);
    if (!Directory || Directory->empty()) {
        return;
    }
    SmallString<256> Path(*Directory);
    sys::path::append(Path, manifestFileName(M.getSourceFileName()));
    if (const std::error_code Failure = sys::fs::create_directories(*Directory)) {
        reportWriteFailure(M, Path, Failure.message());
        return;
    }
    // writeToOutput writes a temporary file next to the target and renames it into place.
    Error Written = writeToOutput(Path, [&](raw_ostream& Out) {
        writeEntries(Out, Entries);
        return Error::success();
    });
    if (Written) {
        reportWriteFailure(M, Path, toString(std::move(Written)));
    }
}

} // namespace vek::metering
