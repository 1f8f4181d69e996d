// The generator's random streams against published vectors of their algorithms and the fixed
// values of the generator's own chaining.
#include "challenges/satisfiability/chacha12.h"
#include "challenges/satisfiability/instance_rng.h"
#include "challenges/satisfiability/seed_expansion.h"
#include "challenges/satisfiability/seed_stream.h"
#include "challenges/satisfiability/sign_draw.h"
#include "challenges/satisfiability/uniform_range.h"
#include "tests/challenges/failure_message.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vek::challenges::satisfiability;
using vek::testing::failure_message;

// The published ChaCha keystream for the all-zero 256-bit key and nonce, 12 rounds, blocks 0
// and 1.
constexpr std::uint8_t kZeroKeyKeystream[128] = {
    0x9b, 0xf4, 0x9a, 0x6a, 0x07, 0x55, 0xf9, 0x53, 0x81, 0x1f, 0xce, 0x12, 0x5f, 0x26, 0x83, 0xd5,
    0x04, 0x29, 0xc3, 0xbb, 0x49, 0xe0, 0x74, 0x14, 0x7e, 0x00, 0x89, 0xa5, 0x2e, 0xae, 0x15, 0x5f,
    0x05, 0x64, 0xf8, 0x79, 0xd2, 0x7a, 0xe3, 0xc0, 0x2c, 0xe8, 0x28, 0x34, 0xac, 0xfa, 0x8c, 0x79,
    0x3a, 0x62, 0x9f, 0x2c, 0xa0, 0xde, 0x69, 0x19, 0x61, 0x0b, 0xe8, 0x2f, 0x41, 0x13, 0x26, 0xbe,
    0x0b, 0xd5, 0x88, 0x41, 0x20, 0x3e, 0x74, 0xfe, 0x86, 0xfc, 0x71, 0x33, 0x8c, 0xe0, 0x17, 0x3d,
    0xc6, 0x28, 0xeb, 0xb7, 0x19, 0xbd, 0xcb, 0xcc, 0x15, 0x15, 0x85, 0x21, 0x4c, 0xc0, 0x89, 0xb4,
    0x42, 0x25, 0x8d, 0xcd, 0xa1, 0x4c, 0xf1, 0x11, 0xc6, 0x02, 0xb8, 0x97, 0x1b, 0x8c, 0xc8, 0x43,
    0xe9, 0x1e, 0x46, 0xca, 0x90, 0x51, 0x51, 0xc0, 0x27, 0x44, 0xa6, 0xb0, 0x17, 0xe6, 0x93, 0x16,
};

// Reads four bytes as a little-endian word, independent of the host's byte order: 01 02 03 04
// gives 0x04030201. Each byte is widened to unsigned 32 bits before its shift, so a top byte of
// 0x80 or more never shifts into a sign bit. The caller must supply four readable bytes.
std::uint32_t keystream_word(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Hands out scripted 64-bit outputs, in place of an InstanceRng, and counts what was taken.
struct ScriptedSource {
    std::vector<std::uint64_t> outputs;
    // Both the index of the next output and the number of draws made so far, which the tests
    // compare to detect rejected or extra draws.
    std::size_t taken = 0;

    // at() throws once the script is used up, so a draw that takes too many outputs fails the test
    // instead of reading past the vector.
    std::uint64_t next_u64() { return outputs.at(taken++); }
    // Keeps the upper half of one whole output, the same rule that InstanceRng is tested for
    // below; the lower half is discarded.
    std::uint32_t next_u32() { return static_cast<std::uint32_t>(next_u64() >> 32); }
};

// A source whose 32-bit outputs are `words`.
ScriptedSource words_source(std::vector<std::uint32_t> words) {
    ScriptedSource source;
    for (std::uint32_t word : words) {
        // The word goes into the upper half, where next_u32 finds it. The lower half is a nonzero
        // filler, so a draw that wrongly used it would not see a harmless zero.
        source.outputs.push_back(std::uint64_t{word} << 32 | 0x5a5a5a5a);
    }
    return source;
}

TEST(ChaCha12Test, ZeroKeyGivesThePublishedKeystream) {
    for (std::uint64_t counter = 0; counter < 2; ++counter) {
        ChaChaBlock block = chacha12_block(ChaChaKey{}, counter);
        for (std::size_t i = 0; i < block.size(); ++i) {
            // A block is 16 words or 64 bytes, so word 2 of block 1 starts at byte 64 + 8 = 72 of
            // the table.
            EXPECT_EQ(block[i], keystream_word(&kZeroKeyKeystream[64 * counter + 4 * i]))
                << "block " << counter << " word " << i;
        }
    }
}

TEST(SeedStreamTest, WordsAreTheKeystreamInOrderAcrossRefills) {
    Seed seed;
    for (std::size_t i = 0; i < seed.size(); ++i) {
        // The largest value is 7 * 31 + 1 = 218, so no byte wraps and all 32 differ.
        seed[i] = static_cast<std::uint8_t>(7 * i + 1);
    }
    ChaChaKey key;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The key is the seed read as eight little-endian words; word 7 comes from bytes 28 to 31.
        key[i] = keystream_word(&seed[4 * i]);
    }
    SeedStream stream(seed);
    // Words 0..63 come from the first refill (counters 0..3), 64..127 from the second (4..7),
    // and word 128 starts the third.
    for (std::uint64_t counter = 0; counter < 9; ++counter) {
        ChaChaBlock block = chacha12_block(key, counter);
        for (std::size_t i = 0; i < block.size(); ++i) {
            // Asserted rather than expected, because one skipped or repeated word would shift
            // every later comparison. Nine blocks make 144 words, enough to cross two refill
            // boundaries.
            ASSERT_EQ(stream.next_word(), block[i]) << "counter " << counter << " word " << i;
        }
    }
}

// Each expected byte is the first byte of one four-byte word of kZeroKeyKeystream, at offsets 0,
// 4, 8 and so on. The 32 bytes of the expanded seed therefore use up 32 stream words, which is two
// blocks.
TEST(SeedExpansionTest, ZeroSeedExpandsToTheFixedBytes) {
    const Seed expected = {0x9b, 0x07, 0x81, 0x5f, 0x04, 0x49, 0x7e, 0x2e, 0x05, 0xd2, 0x2c,
                           0xac, 0x3a, 0xa0, 0x61, 0x41, 0x0b, 0x20, 0x86, 0x8c, 0xc6, 0x19,
                           0x15, 0x4c, 0x42, 0xa1, 0xc6, 0x1b, 0xe9, 0x90, 0x27, 0x17};
    EXPECT_EQ(expand_seed(Seed{}), expected);
}

// Xoshiro256++ cannot leave an all-zero state and would output zeros forever, so zero bytes must
// not become the state directly. They give the same state as from_number(0).
TEST(InstanceRngTest, ZeroBytesSeedThroughSplitMix64FromZero) {
    const InstanceRng::State expected = {0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F,
                                         0xF88BB8A8724C81EC};
    EXPECT_EQ(InstanceRng::from_bytes(Seed{}).state(), expected);
    EXPECT_EQ(InstanceRng::from_number(0).state(), expected);
}

TEST(InstanceRngTest, ReadsStateWordsLittleEndianAndGivesTheReferenceOutputs) {
    Seed bytes{};
    // Bytes 0, 8, 16 and 24 are the lowest bytes of the four little-endian state words. Read
    // big-endian, the first word would be 2^56 instead of 1.
    bytes[0] = 1;
    bytes[8] = 2;
    bytes[16] = 3;
    bytes[24] = 4;
    InstanceRng rng = InstanceRng::from_bytes(bytes);
    EXPECT_EQ(rng.state(), (InstanceRng::State{1, 2, 3, 4}));
    // The published Xoshiro256++ outputs from the state {1, 2, 3, 4}.
    const std::uint64_t expected[] = {41943041,
                                      58720359,
                                      3588806011781223,
                                      3591011842654386,
                                      9228616714210784205ull,
                                      9973669472204895162ull,
                                      14011001112246962877ull,
                                      12406186145184390807ull,
                                      15849039046786891736ull,
                                      10450023813501588000ull};
    for (std::uint64_t output : expected) {
        EXPECT_EQ(rng.next_u64(), output);
    }

    // The state above has one nonzero byte per word; here all eight differ, so a swap within a
    // word shows. Word 0 takes bytes 1 to 8 and word 3 takes 25 to 32.
    Seed ascending;
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        ascending[i] = static_cast<std::uint8_t>(i + 1);
    }
    EXPECT_EQ(InstanceRng::from_bytes(ascending).state()[0], 0x0807060504030201u);
    EXPECT_EQ(InstanceRng::from_bytes(ascending).state()[3], 0x201F1E1D1C1B1A19u);
}

TEST(InstanceRngTest, ThirtyTwoBitOutputIsTheUpperHalfOfOneOutput) {
    InstanceRng rng = InstanceRng::from_number(12345);
    InstanceRng copy = rng;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rng.next_u32(), copy.next_u64() >> 32);
    }
    // Equal states after eight draws show that a 32-bit draw uses up a whole output and keeps no
    // spare half for the next call.
    EXPECT_EQ(rng.state(), copy.state());
}

// `low` is included and `high` is not. `range` is their distance modulo 2^32, and `zone` is the
// largest low half of the product that a draw still accepts.
struct RangeCase {
    std::int32_t low, high;
    std::uint32_t range, zone;
};

// Each zone equals UINT32_MAX - (2^32 mod range), so the accepted low halves are a multiple of the
// range and no value is favoured. The widest range, 2^32 - 1, fits only in unsigned arithmetic.
TEST(UniformRangeTest, RangeAndZoneAreFixedWhenTheRangeIsMade) {
    const RangeCase cases[] = {
        {1, 2, 1, UINT32_MAX},                              // one value: nothing is rejected
        {0, 8, 8, UINT32_MAX},                              // a power of two never rejects
        {-1024, 1024, 2048, UINT32_MAX},                    //
        {1, 4, 3, UINT32_MAX - 1},                          // reject 1
        {-5, 5, 10, UINT32_MAX - 6},                        // 2^32 mod 10 = 6
        {INT32_MIN, INT32_MAX, UINT32_MAX, UINT32_MAX - 1}, // the widest range
    };
    for (const RangeCase& c : cases) {
        UniformRange range(c.low, c.high);
        EXPECT_EQ(range.range(), c.range) << c.low << ".." << c.high;
        EXPECT_EQ(range.zone(), c.zone) << c.low << ".." << c.high;
    }
}

// A single possible value could be returned without drawing, but that would shift every later
// output of the stream. The generator's one-variable test counts on one output per draw.
TEST(UniformRangeTest, RangeOfOneReturnsItsValueAndTakesOneOutputPerDraw) {
    UniformRange one(1, 2);
    InstanceRng rng = InstanceRng::from_number(7);
    InstanceRng copy = rng;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(one.draw(rng), 1);
        copy.next_u64();
        EXPECT_EQ(rng.state(), copy.state());
    }
}

TEST(UniformRangeTest, RangeOfThreeRejectsExactlyWhenTheLowHalfOfThreeXIsAllOnes) {
    UniformRange three(1, 4);
    // 3 * 0x55555555 = 0xFFFFFFFF: rejected. 3 * 0xAAAAAAAA = 0x1'FFFFFFFE: accepted, value 1 + 1.
    ScriptedSource source = words_source({0x55555555, 0xAAAAAAAA, 0, 0xFFFFFFFF});
    // The first word is rejected and the second accepted, so this single draw takes two outputs.
    EXPECT_EQ(three.draw(source), 2);
    EXPECT_EQ(source.taken, 2u);
    EXPECT_EQ(three.draw(source), 1);
    // 3 * 0xFFFFFFFF = 0x2'FFFFFFFD: the low half is within the zone, and the high half 2 gives 1
    // + 2.
    EXPECT_EQ(three.draw(source), 3);
    EXPECT_EQ(source.taken, 4u);
}

TEST(UniformRangeTest, PowerOfTwoAndWidestRangesMapTheExtremeOutputs) {
    UniformRange eight(0, 8);
    ScriptedSource source = words_source({0xFFFFFFFF, 0});
    // 8 * 0xFFFFFFFF = 0x7'FFFFFFF8, whose high half is 7.
    EXPECT_EQ(eight.draw(source), 7);
    EXPECT_EQ(eight.draw(source), 0);
    EXPECT_EQ(source.taken, 2u);

    // The value wraps through 32 bits on its way from low to the result.
    UniformRange widest(INT32_MIN, INT32_MAX);
    ScriptedSource extremes = words_source({0xFFFFFFFF, 0});
    // The product of 0xFFFFFFFF with itself is 0xFFFFFFFE'00000001. Its high half added to
    // INT32_MIN is -2^31 + 2^32 - 2 = 2^31 - 2, the last value below the excluded upper bound.
    EXPECT_EQ(widest.draw(extremes), INT32_MAX - 1);
    EXPECT_EQ(widest.draw(extremes), INT32_MIN);
}

TEST(UniformRangeTest, EmptyRangesAreUnrecoverableErrors) {
    // Equal bounds count as empty because the upper one is excluded. The last pair has the extreme
    // bounds reversed, where a wrapped difference would look like a valid range of 1.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1}, {5, -5}, {INT32_MAX, INT32_MIN}};
    for (auto [low, high] : cases) {
        std::string expected = "the range is empty: its lower bound " + std::to_string(low) +
                               " is not below its upper bound " + std::to_string(high);
        EXPECT_EQ(failure_message([&] { static_cast<void>(UniformRange(low, high)); }), expected);
    }
}

TEST(SignDrawTest, TopBitOfOneWholeOutputDecides) {
    // The first two values are neighbours on either side of the decision: 2^63 has only the top
    // bit set, and 2^63 - 1 has every bit but that one.
    ScriptedSource source{{std::uint64_t{1} << 63, (std::uint64_t{1} << 63) - 1, UINT64_MAX, 0}};
    EXPECT_EQ(draw_sign(source), 1);
    EXPECT_EQ(draw_sign(source), -1);
    EXPECT_EQ(draw_sign(source), 1);
    EXPECT_EQ(draw_sign(source), -1);
    EXPECT_EQ(source.taken, 4u);
}

} // namespace
