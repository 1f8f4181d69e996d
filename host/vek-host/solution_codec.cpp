/*
 * Turns a solution's assignment into text and back. Encoding packs one bit per variable behind a
 * header of a version byte and a 64-bit count, compresses that with zstd and writes the frame as
 * base64. Decoding undoes the three steps in reverse order, and each step checks its input before
 * handing bytes to the next. Text that does not decode ends in reject, which throws an InputError
 * that opens with the expected form.
 */
#include "host/vek-host/solution_codec.h"

#include "host/vek-host/input_error.h"

#include <sodium.h>
#include <zstd.h>

#include <string>

namespace vek::host {
namespace {

constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 9;
// Variables a 32-bit literal can name at most; a longer assignment could never be checked.
constexpr std::uint64_t kMaxVariables = std::uint64_t{1} << 31;
// The header plus 2^28 bytes of bits; decompress holds a frame's recorded size to this before it
// allocates.
constexpr std::uint64_t kMaxSerialisedBytes = kHeaderBytes + kMaxVariables / 8;
constexpr int kCompressionLevel = 3;
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

[[noreturn]] void reject(const std::string& reason) {
    throw InputError(std::string(kSolutionFormExpectation) + ": " + reason);
}

std::uint64_t assignment_bytes(std::uint64_t num_variables) noexcept {
    // Rounds up without adding to the count first, so it cannot wrap: 8 variables take 1 byte, 9
    // take 2.
    return num_variables / 8 + (num_variables % 8 != 0 ? 1 : 0);
}

std::vector<std::uint8_t> serialise(std::span<const std::uint8_t> assignment) {
    std::uint64_t n = assignment.size();
    std::vector<std::uint8_t> bytes(kHeaderBytes + assignment_bytes(n), 0);
    bytes[0] = kFormatVersion;
    for (std::size_t i = 0; i < 8; ++i) {
        // The count is stored lowest byte first, whatever the machine's own byte order.
        bytes[1 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    for (std::size_t v = 0; v < n; ++v) {
        // Variable v sits in bit v % 8 of its byte, lowest first, and only the low bit of each
        // value is kept. The assignment 1, 0, 1 gives the single byte 5 after a count of 3.
        bytes[kHeaderBytes + v / 8] |= static_cast<std::uint8_t>((assignment[v] & 1u) << (v % 8));
    }
    return bytes;
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
    // The bound is the worst case for this input, so the one-pass call has room; the frame is cut
    // to its real size afterwards.
    std::vector<std::uint8_t> frame(ZSTD_compressBound(bytes.size()));
    std::size_t size =
        ZSTD_compress(frame.data(), frame.size(), bytes.data(), bytes.size(), kCompressionLevel);
    if (ZSTD_isError(size)) {
        throw std::runtime_error(std::string("zstd compression failed: ") +
                                 ZSTD_getErrorName(size));
    }
    frame.resize(size);
    return frame;
}

std::string to_base64(const std::vector<std::uint8_t>& frame) {
    std::string text(sodium_base64_ENCODED_LEN(frame.size(), kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), frame.data(), frame.size(), kBase64Variant);
    text.pop_back(); // the terminating NUL the encoder writes
    return text;
}

std::vector<std::uint8_t> from_base64(std::string_view text) {
    if (text.empty()) {
        reject("the text is empty");
    }
    // Room for every 4 characters as 3 bytes, plus 3 for an incomplete last group.
    std::vector<std::uint8_t> frame(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    int status = sodium_base642bin(frame.data(), frame.size(), text.data(), text.size(), nullptr,
                                   &length, &end, kBase64Variant);
    std::size_t parsed = static_cast<std::size_t>(end - text.data());
    // The decoder stops at the first character it cannot take, so "QUJD*" is reported at character
    // 5. An '=' where decoding failed is a padding matter and falls to the next check.
    if (parsed < text.size() && (status == 0 || text[parsed] != '=')) {
        reject("character " + std::to_string(parsed + 1) + " ('" + text[parsed] +
               "') is not in the base64 alphabet");
    }
    if (status != 0 || parsed != text.size()) {
        reject("the base64 text is cut short or wrongly padded (its length must be a multiple "
               "of 4, padded with '=')");
    }
    frame.resize(length);
    return frame;
}

std::vector<std::uint8_t> decompress(const std::vector<std::uint8_t>& frame) {
    unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (content == ZSTD_CONTENTSIZE_ERROR) {
        reject("the decoded bytes are not a zstd frame");
    }
    if (content == ZSTD_CONTENTSIZE_UNKNOWN) {
        reject("the zstd frame does not record its content size");
    }
    if (content > kMaxSerialisedBytes) {
        reject("the zstd frame holds " + std::to_string(content) +
               " bytes, more than a Solution of at most 2^31 variables takes");
    }
    // ZSTD_decompress would go on into further frames, so the first frame must span the whole
    // input.
    std::size_t frame_size = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
    if (ZSTD_isError(frame_size)) {
        reject(std::string("the zstd frame is damaged: ") + ZSTD_getErrorName(frame_size));
    }
    if (frame_size != frame.size()) {
        reject(std::to_string(frame.size() - frame_size) + " bytes follow the zstd frame");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(content));
    std::size_t size = ZSTD_decompress(bytes.data(), bytes.size(), frame.data(), frame.size());
    if (ZSTD_isError(size)) {
        reject(std::string("the zstd frame is damaged: ") + ZSTD_getErrorName(size));
    }
    if (size != content) {
        reject("the zstd frame decompresses to fewer bytes than it records");
    }
    return bytes;
}

std::vector<std::uint8_t> deserialise(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderBytes) {
        reject("the serialisation holds " + std::to_string(bytes.size()) +
               " bytes, fewer than its 9-byte header");
    }
    if (bytes[0] != kFormatVersion) {
        reject("unknown serialisation version " + std::to_string(bytes[0]) +
               " (this tool reads version 1)");
    }
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        n |= std::uint64_t{bytes[1 + i]} << (8 * i);
    }
    std::uint64_t present = bytes.size() - kHeaderBytes;
    // The count is bounded first, then must match the bytes present exactly: 9 variables need 2
    // bytes, neither 1 nor 3.
    if (n > kMaxVariables || assignment_bytes(n) != present) {
        reject("the header gives " + std::to_string(n) + " variables, but " +
               std::to_string(present) + " bytes of assignment bits follow");
    }
    // Keeps one serialised form per assignment: with 3 variables a last byte of 5 passes, while 13
    // has bit 3 set and is rejected. A count that is a multiple of 8, zero included, has no spare
    // bits.
    if (n % 8 != 0 && (bytes.back() >> (n % 8)) != 0) {
        reject("unused bits after the last variable are set");
    }
    std::vector<std::uint8_t> assignment(static_cast<std::size_t>(n));
    for (std::size_t v = 0; v < assignment.size(); ++v) {
        assignment[v] = (bytes[kHeaderBytes + v / 8] >> (v % 8)) & 1u;
    }
    return assignment;
}

} // namespace

std::string encode_solution(std::span<const std::uint8_t> assignment) {
    return to_base64(compress(serialise(assignment)));
}

std::vector<std::uint8_t> decode_solution(std::string_view text) {
    return deserialise(decompress(from_base64(text)));
}

} // namespace vek::host
