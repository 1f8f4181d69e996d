#include "host/vek-host/io/solution_codec.h"

#include "host/vek-host/io/shown_text.h"
#include "host/vek-host/sys/byte_frame.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <sodium.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace vek::host {
namespace {

constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 9;
constexpr std::uint64_t kMaxVariables = kMaxSolutionVariables;
constexpr std::uint64_t kMaxSerialisedBytes = kHeaderBytes + kMaxVariables / 8;
constexpr int kCompressionLevel = 3;
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::string_view kBase64Characters = kSolutionTextCharacters;

[[noreturn]] void reject(const std::string& reason) {
    throw InputError(std::string(kSolutionFormExpectation) + ": " + reason);
}

std::uint64_t assignment_bytes(std::uint64_t num_variables) noexcept {
    return num_variables / 8 + (num_variables % 8 != 0 ? 1 : 0);
}

std::vector<std::uint8_t> serialise(std::span<const std::uint8_t> assignment) {
    std::uint64_t n = assignment.size();
    std::vector<std::uint8_t> bytes(kHeaderBytes + assignment_bytes(n), 0);
    bytes[0] = kFormatVersion;
    store_u64(std::span(bytes).subspan<1, 8>(), n);
    for (std::size_t v = 0; v < n; ++v) {
        bytes[kHeaderBytes + v / 8] |= static_cast<std::uint8_t>((assignment[v] & 1u) << (v % 8));
    }
    return bytes;
}

// One compression context for the process, kept from text to text: a batch encodes a solution
// in every solved call, and a fresh context sets up its tables anew each time. Compressing at a
// level through a context gives the very frame ZSTD_compress gives. The tool encodes on one
// thread.
ZSTD_CCtx* compression_context() {
    static std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(),
                                                                        ZSTD_freeCCtx);
    if (!context) {
        throw std::bad_alloc();
    }
    return context.get();
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> frame(ZSTD_compressBound(bytes.size()));
    std::size_t size = ZSTD_compressCCtx(compression_context(), frame.data(), frame.size(),
                                         bytes.data(), bytes.size(), kCompressionLevel);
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

// Why a text of the alphabet and '=' alone is not base64: its length, its padding, or the bits
// that its last character carries beyond the last byte (an encoder leaves them 0).
std::string base64_fault(std::string_view text) {
    std::size_t data_end = text.find('=');
    std::size_t padding = data_end == std::string_view::npos ? 0 : text.size() - data_end;
    if (text.size() % 4 != 0) {
        return "the base64 text is cut short or wrongly padded (its length must be a multiple "
               "of 4, padded with '=')";
    }
    if (padding > 2 || text.find_first_not_of('=', data_end) != std::string_view::npos) {
        return "the base64 padding is wrong: at most two '=', and only at the end";
    }
    std::size_t last = text.size() - padding - 1;
    return "character " + std::to_string(last + 1) + " ('" + text[last] +
           "') sets bits beyond the last byte, which base64 leaves 0: the text was altered or "
           "is not the encoding of any bytes";
}

void refuse_strangers(std::string_view text) {
    std::size_t stranger = text.find_first_not_of(kBase64Characters);
    if (stranger != std::string_view::npos) {
        reject("character " + std::to_string(stranger + 1) + " ('" +
               shown_text(text.substr(stranger, 1)) + "') is not in the base64 alphabet");
    }
}

std::vector<std::uint8_t> from_base64(std::string_view text) {
    if (text.empty()) {
        reject("the text is empty");
    }
    std::vector<std::uint8_t> frame(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    int status = sodium_base642bin(frame.data(), frame.size(), text.data(), text.size(), nullptr,
                                   &length, &end, kBase64Variant);
    std::size_t parsed = static_cast<std::size_t>(end - text.data());
    refuse_strangers(text);
    if (status != 0 || parsed != text.size()) {
        reject(base64_fault(text));
    }
    frame.resize(length);
    return frame;
}

std::uint64_t read_n(const std::vector<std::uint8_t>& bytes) noexcept {
    return load_u64(std::span(bytes).subspan<1, 8>());
}

[[noreturn]] void refuse_header(std::uint64_t n, std::uint64_t max_variables) {
    reject("the header gives " + std::to_string(n) + " variables, more than the " +
           std::to_string(max_variables) +
           " a solution here may hold; the rest is not decompressed");
}

using DecompressionContext = std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)>;

// The decompressor's window is the largest buffer a frame can make it take, whatever it holds:
// at most a quarter of the memory limit, and never more than zstd's default bound of 2^27.
constexpr int kWindowLogMin = 10;
constexpr int kWindowLogMax = 27;

int window_log_max() noexcept {
    std::uint64_t affordable = memory_limit() / 4;
    int log = kWindowLogMin;
    while (log < kWindowLogMax && (std::uint64_t{1} << (log + 1)) <= affordable) {
        ++log;
    }
    return log;
}

DecompressionContext decompression_context() {
    DecompressionContext context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) {
        throw std::bad_alloc();
    }
    ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, window_log_max());
    return context;
}

// Decompresses the frame as a stream, whether or not it records its content size, and never
// beyond what a serialisation of at most `max_variables` variables takes: the header comes first,
// and once its n is known the output stops one byte past what n variables take.
class BoundedDecompression {
public:
    BoundedDecompression(const std::vector<std::uint8_t>& frame, std::uint64_t max_variables)
        : context_(decompression_context()), input_{frame.data(), frame.size(), 0},
          max_variables_(max_variables) {}

    std::vector<std::uint8_t> run() {
        while (!finished_ && bytes_.size() < bound()) {
            step();
        }
        if (!finished_) {
            reject("the header gives " + std::to_string(read_n(bytes_)) +
                   " variables, but more "
                   "than " +
                   std::to_string(bytes_.size() - kHeaderBytes - 1) +
                   " bytes of assignment bits follow");
        }
        if (input_.pos != input_.size) {
            reject(std::to_string(input_.size - input_.pos) + " bytes follow the zstd frame");
        }
        return std::move(bytes_);
    }

private:
    static constexpr std::uint64_t kChunkBytes = std::uint64_t{1} << 20;

    // One byte past what the bytes may hold: reaching it shows there are too many.
    std::uint64_t bound() const noexcept { return (expected_ ? *expected_ : kHeaderBytes) + 1; }

    void step() {
        std::size_t start = bytes_.size();
        bytes_.resize(start + static_cast<std::size_t>(std::min(bound() - start, kChunkBytes)));
        ZSTD_outBuffer output{bytes_.data(), bytes_.size(), start};
        std::size_t result = ZSTD_decompressStream(context_.get(), &output, &input_);
        bytes_.resize(output.pos);
        if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
            reject("the zstd frame asks for a window of more than " +
                   std::to_string(std::uint64_t{1} << window_log_max()) +
                   " bytes, beyond what the memory limit allows");
        }
        if (ZSTD_isError(result)) {
            reject(std::string("the zstd frame is damaged: ") + ZSTD_getErrorName(result));
        }
        finished_ = result == 0;
        if (!expected_ && bytes_.size() >= kHeaderBytes) {
            read_header();
        }
        // With room left in the output, the decompressor has used all the input it was given.
        if (!finished_ && output.pos < output.size && input_.pos == input_.size) {
            reject("the zstd frame is cut short");
        }
    }

    void read_header() {
        if (bytes_[0] != kFormatVersion) {
            reject("unknown serialisation version " + std::to_string(bytes_[0]) +
                   " (this tool reads version 1)");
        }
        std::uint64_t n = read_n(bytes_);
        if (n > max_variables_) {
            refuse_header(n, max_variables_);
        }
        expected_ = kHeaderBytes + assignment_bytes(n);
        check_memory_limit("the solution's " + std::to_string(n) + " values", bound() + n);
        // Taken at once, so that the output grows no further than the bound: a vector that grew
        // step by step would double past it.
        bytes_.reserve(static_cast<std::size_t>(bound()));
    }

    DecompressionContext context_;
    ZSTD_inBuffer input_;
    std::uint64_t max_variables_;
    std::vector<std::uint8_t> bytes_;
    std::optional<std::uint64_t> expected_;
    bool finished_ = false;
};

// The n the serialisation's header gives, when the start of a frame decompresses that far.
std::optional<std::uint64_t> header_variables(const std::vector<std::uint8_t>& frame_start) {
    DecompressionContext context = decompression_context();
    std::vector<std::uint8_t> header(kHeaderBytes);
    ZSTD_inBuffer input{frame_start.data(), frame_start.size(), 0};
    ZSTD_outBuffer output{header.data(), header.size(), 0};
    while (output.pos < output.size && input.pos < input.size) {
        if (ZSTD_isError(ZSTD_decompressStream(context.get(), &output, &input))) {
            return std::nullopt;
        }
    }
    if (output.pos < output.size || header[0] != kFormatVersion) {
        return std::nullopt;
    }
    return read_n(header);
}

std::vector<std::uint8_t> decompress(const std::vector<std::uint8_t>& frame,
                                     std::uint64_t max_variables) {
    unsigned long long content = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (content == ZSTD_CONTENTSIZE_ERROR) {
        reject("the decoded bytes are not a zstd frame");
    }
    if (content != ZSTD_CONTENTSIZE_UNKNOWN && content > kMaxSerialisedBytes) {
        reject("the zstd frame holds " + std::to_string(content) +
               " bytes, more than a Solution of at most 2^31 variables takes");
    }
    return BoundedDecompression(frame, max_variables).run();
}

std::vector<std::uint8_t> deserialise(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kHeaderBytes) {
        reject("the serialisation holds " + std::to_string(bytes.size()) +
               " bytes, fewer than its 9-byte header");
    }
    std::uint64_t n = read_n(bytes);
    std::uint64_t present = bytes.size() - kHeaderBytes;
    if (assignment_bytes(n) != present) {
        reject("the header gives " + std::to_string(n) + " variables, but " +
               std::to_string(present) + " bytes of assignment bits follow");
    }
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

std::uint64_t solution_text_bound(std::uint64_t num_variables) noexcept {
    std::uint64_t frame = ZSTD_compressBound(static_cast<std::size_t>(
        kHeaderBytes + assignment_bytes(std::min(num_variables, kMaxVariables))));
    return (frame + 2) / 3 * 4;
}

void check_solution_form(std::string_view text, bool whole) {
    // The base64 of a zstd frame's largest header, 18 bytes.
    constexpr std::size_t kHeaderCharacters = 24;
    if (!whole) {
        refuse_strangers(text);
        if (text.size() < kHeaderCharacters) {
            return;
        }
        text = text.substr(0, kHeaderCharacters);
    }
    std::vector<std::uint8_t> frame = from_base64(text);
    if (ZSTD_getFrameContentSize(frame.data(), frame.size()) == ZSTD_CONTENTSIZE_ERROR) {
        reject("the decoded bytes are not a zstd frame");
    }
}

void refuse_overlong_solution(std::string_view start, std::uint64_t max_variables) {
    std::uint64_t most = std::min(max_variables, kMaxVariables);
    std::vector<std::uint8_t> frame = from_base64(start.substr(0, start.size() / 4 * 4));
    std::optional<std::uint64_t> n = header_variables(frame);
    if (n && *n > most) {
        refuse_header(*n, most);
    }
    reject("the text runs past " + std::to_string(solution_text_bound(most)) +
           " characters, more than a Solution of " + std::to_string(most) +
           " variables takes; the rest is not read");
}

std::vector<std::uint8_t> decode_solution(std::string_view text, std::uint64_t max_variables) {
    return deserialise(decompress(from_base64(text), std::min(max_variables, kMaxVariables)));
}

} // namespace vek::host
