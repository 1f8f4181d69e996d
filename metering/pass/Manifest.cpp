/*
 * Writes one tab-separated line per entry, in the order given, through the shared unit-file
 * writer.
 */
#include "Manifest.h"

#include "UnitFiles.h"

#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

namespace vek::metering {

using namespace llvm;

void writeManifestIfRequested(const Module& M, ArrayRef<ManifestEntry> Entries) {
    writeUnitFileIfRequested(M, ".manifest.tsv", "the manifest", [&](raw_ostream& Out) {
        for (const ManifestEntry& Entry : Entries) {
            // The width 18 counts the 0x prefix, so 0x2a is written as 0x000000000000002a.
            Out << Entry.Function << '\t' << Entry.BlockIndex << '\t' << Entry.Cost << '\t'
                << format_hex(Entry.Constant, 18) << '\n';
        }
    });
}

} // namespace vek::metering
