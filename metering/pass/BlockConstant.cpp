#include "BlockConstant.h"

namespace vek::metering {

namespace {

// The finaliser of SplitMix64: a bijection on 64-bit values in which every input bit affects
// every output bit, so that neighbouring block indices give unrelated constants.
std::uint64_t finalise(std::uint64_t Z) {
    Z = (Z ^ (Z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    Z = (Z ^ (Z >> 27)) * 0x94d049bb133111ebULL;
    return Z ^ (Z >> 31);
}

constexpr std::uint64_t GoldenGamma = 0x9e3779b97f4a7c15ULL;

} // namespace

std::uint64_t hashName(llvm::StringRef Name) {
    std::uint64_t Hash = 0xcbf29ce484222325ULL;
    for (const char C : Name) {
        Hash ^= static_cast<unsigned char>(C);
        Hash *= 0x100000001b3ULL;
    }
    return Hash;
}

std::uint64_t blockConstant(llvm::StringRef FunctionName, std::uint64_t BlockIndex) {
    // Step the name's hash by the golden-ratio increment of SplitMix64, once per position.
    const std::uint64_t Constant =
        finalise(hashName(FunctionName) + (BlockIndex + 1) * GoldenGamma);
    // A constant of 0 would leave no trace in the signature; the finaliser maps exactly one input
    // to it, which then takes a fixed nonzero value instead.
    return Constant != 0 ? Constant : GoldenGamma;
}

} // namespace vek::metering
