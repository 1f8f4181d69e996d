// Loops whose body is one basic block, compiled twice: with the metering (names ending in
// _metered) and without it (_plain). The difference of their times per iteration is the cost of
// one charge as the optimised module pays it: in a loop that only reads memory the accumulators
// stay in registers; in one that also stores through a pointer, which might alias them, each
// charge loads, adds and stores.
#include <cstdint>

#ifndef TALVEX_KERNEL_SUFFIX
#error "define TALVEX_KERNEL_SUFFIX to _metered or _plain"
#endif
#define TALVEX_PASTE(name, suffix) name##suffix
#define TALVEX_JOIN(name, suffix) TALVEX_PASTE(name, suffix)
#define TALVEX_KERNEL(name) TALVEX_JOIN(name, TALVEX_KERNEL_SUFFIX)

extern "C" [[gnu::noinline]] std::uint64_t TALVEX_KERNEL(reading_loop)(const std::uint32_t* values,
                                                                       std::uint64_t count) {
    std::uint64_t mix = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        mix = (mix ^ values[i]) * 0x9E3779B97F4A7C15ULL;
    }
    return mix;
}

// 64-bit stores: type-based alias analysis cannot tell them apart from the accumulators.
extern "C" [[gnu::noinline]] void TALVEX_KERNEL(storing_loop)(std::int64_t* values,
                                                              std::uint64_t count) {
    for (std::uint64_t i = 1; i < count; ++i) {
        values[i] = values[i - 1] * 2654435761 + 1;
    }
}
