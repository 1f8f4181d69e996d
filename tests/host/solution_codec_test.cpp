// The Solution's text form: the round trip, the exact serialisation under the compression and
// the base64, and a rejection naming the form for each way the text can be malformed.
#include "host/vek-host/io/solution_codec.h"
#include "host/vek-host/sys/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sodium.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vek::host::decode_solution;
using vek::host::encode_solution;
using vek::host::InputError;
using Bytes = std::vector<std::uint8_t>;

// The encoded length that libsodium gives counts a terminating NUL, which pop_back drops: 3 bytes
// make 4 characters and a NUL, so the string is sized 5 and ends at 4.
std::string base64(const Bytes& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

// The output is sized to the compression bound, so one call writes the whole frame, which is then
// cut to its real size. Passing false leaves the content size out of the frame header, so a
// decoder cannot learn the length before decompressing.
Bytes zstd_frame(const Bytes& bytes, bool with_content_size = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, with_content_size ? 1 : 0);
    Bytes frame(ZSTD_compressBound(bytes.size()));
    std::size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    frame.resize(size);
    return frame;
}

// Writes the version byte, n as 8 bytes with the lowest first, then the bits as given: (1, 10,
// {0x05, 0x02}) makes 11 bytes, 01 0a, seven zeros, 05 02. Nothing here checks the bits against n,
// which is what lets the malformed cases disagree with their own header.
Bytes serialisation(std::uint8_t version, std::uint64_t n, const Bytes& bits) {
    Bytes bytes{version};
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    bytes.insert(bytes.end(), bits.begin(), bits.end());
    return bytes;
}

// Cases that need a frame without its content size, or one altered after compression, call
// zstd_frame and base64 themselves.
std::string text_of(const Bytes& bytes) {
    return base64(zstd_frame(bytes));
}

// 0 leaves no assignment bits at all; 7, 8 and 9 lie on either side of a full byte.
TEST(SolutionCodecTest, RoundTripsEveryLength) {
    for (std::size_t n : {0, 1, 7, 8, 9, 1000, 10001}) {
        Bytes assignment(n);
        for (std::size_t v = 0; v < n; ++v) {
            // Sets the indices 1, 4, 7, 10 and so on. A period of 3 does not divide 8, so
            // neighbouring bytes differ (0x92, 0x24, 0x49) and swapped bytes or shifted bits would
            // show.
            assignment[v] = (v * 7 + v / 3) % 2;
        }
        EXPECT_EQ(decode_solution(encode_solution(assignment)), assignment) << n;
    }
}

TEST(SolutionCodecTest, BitsAreLittleEndianWithVariableOneFirst) {
    // Variables 1, 3 and 10 true out of 10: byte 0 = 0b101, byte 1 = 0b10.
    Bytes assignment = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(decode_solution(text_of(serialisation(1, 10, {0x05, 0x02}))), assignment);
    // As a compressor writing to a pipe makes it: the frame does not record its content size.
    EXPECT_EQ(decode_solution(base64(zstd_frame(serialisation(1, 10, {0x05, 0x02}), false))),
              assignment);
    // The encoder's text is unwrapped with libsodium and zstd directly, not with decode_solution:
    // a bit order wrong in both directions alike would pass the round trip but not this.
    std::string encoded = encode_solution(assignment);
    Bytes frame(encoded.size());
    std::size_t length = 0;
    ASSERT_EQ(sodium_base642bin(frame.data(), frame.size(), encoded.data(), encoded.size(), nullptr,
                                &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // 64 bytes are ample for the 9-byte header and 2 bytes of bits. A zstd error code is a huge
    // size, so a failed decompression makes resize throw.
    Bytes bytes(64);
    bytes.resize(ZSTD_decompress(bytes.data(), bytes.size(), frame.data(), length));
    EXPECT_EQ(bytes, serialisation(1, 10, {0x05, 0x02}));
}

// The name becomes the end of the test's name, so it must be unique and made of letters, digits or
// underscores. The reason is only what follows the fixed expectation prefix.
struct Malformed {
    const char* name;
    std::string text;
    std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Malformed.
void PrintTo(const Malformed& param, std::ostream* out) {
    *out << param.name;
}

class SolutionMalformedTest : public ::testing::TestWithParam<Malformed> {};

// The limit of 10 variables is part of the cases: headers giving 3, 8 or 9 pass it and reach the
// later checks, while 2^31 and 2^56 + 3 do not. The whole message is compared, so a case cannot
// pass by being refused for another reason.
TEST_P(SolutionMalformedTest, NamesTheFormAndTheFault) {
    try {
        decode_solution(GetParam().text, 10);
        FAIL() << "accepted";
    } catch (const InputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "expected a base64-encoded, zstd-compressed, binary-serialised Solution: " +
                      GetParam().reason);
    }
}

// Its length is whatever zstd and base64 make of it, so the trailing-space case computes the
// position it expects from size() instead of fixing a number.
const std::string kValid = text_of(serialisation(1, 3, {0x05}));

// Each text is meant to be right up to the one fault it names. In "QR==", R is 17, or 010001: its
// top two bits finish the byte and its low four, 0001, should be 0, as they are in "QQ==". In
// PaddingBitsSet, 0x0d is 0b1101, whose bit 3 would belong to a fourth variable where the header
// gives 3.
INSTANTIATE_TEST_SUITE_P(
    Faults, SolutionMalformedTest,
    ::testing::Values(
        Malformed{"Empty", "", "the text is empty"},
        Malformed{"OutsideTheAlphabet", "KLU!v/SA",
                  "character 4 ('!') is not in the base64 alphabet"},
        Malformed{"UrlSafeAlphabet", "KLU_", "character 4 ('_') is not in the base64 alphabet"},
        Malformed{"TrailingSpace", kValid + " ",
                  "character " + std::to_string(kValid.size() + 1) +
                      " (' ') is not in the base64 alphabet"},
        Malformed{"MissingPadding", "QUI",
                  "the base64 text is cut short or wrongly padded (its length must be a multiple "
                  "of 4, padded with '=')"},
        Malformed{"NotZstd", base64({'n', 'o', 't', ' ', 'z', 's', 't', 'd'}),
                  "the decoded bytes are not a zstd frame"},
        Malformed{"CutShort",
                  [] {
                      Bytes frame = zstd_frame(serialisation(1, 3, {0x05}), false);
                      // Only the end is lost: the start still reads as a zstd frame, so this is
                      // told apart from the NotZstd case.
                      frame.resize(frame.size() - 2);
                      return base64(frame);
                  }(),
                  "the zstd frame is cut short"},
        Malformed{"MoreVariablesThanAllowed", text_of(serialisation(1, 1u << 31, {})),
                  "the header gives 2147483648 variables, more than the 10 a solution here may "
                  "hold; the rest is not decompressed"},
        // Its top byte alone beyond 3: a header read short of its 8 bytes would take it for 3.
        Malformed{"VariablesInTheHeadersLastByte",
                  text_of(serialisation(1, (std::uint64_t{1} << 56) | 3, {0x05})),
                  "the header gives 72057594037927939 variables, more than the 10 a solution "
                  "here may hold; the rest is not decompressed"},
        Malformed{"FarMoreBitsThanTheHeaderSays",
                  base64(zstd_frame(serialisation(1, 8, Bytes(100000, 0)), false)),
                  "the header gives 8 variables, but more than 1 bytes of assignment bits "
                  "follow"},
        Malformed{"BitsBeyondTheLastByte", "QR==",
                  "character 2 ('R') sets bits beyond the last byte, which base64 leaves 0: the "
                  "text was altered or is not the encoding of any bytes"},
        Malformed{"PaddingInside", "QQ==QUJD",
                  "the base64 padding is wrong: at most two '=', and only at the end"},
        Malformed{"BytesAfterTheFrame",
                  [] {
                      Bytes frame = zstd_frame(serialisation(1, 3, {0x05}));
                      // The frame itself stays complete, so the fault lies only in the one byte
                      // left over.
                      frame.push_back(0);
                      return base64(frame);
                  }(),
                  "1 bytes follow the zstd frame"},
        Malformed{"ShortHeader", text_of({1, 3, 0, 0}),
                  "the serialisation holds 4 bytes, fewer than its 9-byte header"},
        Malformed{"UnknownVersion", text_of(serialisation(2, 3, {0x05})),
                  "unknown serialisation version 2 (this tool reads version 1)"},
        Malformed{"MissingBits", text_of(serialisation(1, 9, {0xff})),
                  "the header gives 9 variables, but 1 bytes of assignment bits follow"},
        Malformed{"ExtraBits", text_of(serialisation(1, 8, {0xff, 0x00})),
                  "the header gives 8 variables, but 2 bytes of assignment bits follow"},
        Malformed{"PaddingBitsSet", text_of(serialisation(1, 3, {0x0d})),
                  "unused bits after the last variable are set"}),
    [](const auto& info) { return info.param.name; });

} // namespace
