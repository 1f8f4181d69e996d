/*
 * Recognises gzip, xz, bzip2 and zstd data by its first bytes and decodes it piece by piece behind
 * one StreamDecoder interface, with a plain copy for everything else. The format found by
 * detect_compression is what make_stream_decoder turns into a decoder. Each decode call takes what
 * it can from the front of the input span, advances that span past it and returns the number of
 * bytes written. A compressed decoder keeps its library's state between calls and goes on into a
 * further member, stream or frame that follows the first. Data cut short raises no error by
 * itself: complete() stays false, so it has to be asked once the input has run out.
 */
#include "host/vek-host/io/stream_decoders.h"

#include "host/vek-host/sys/errors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

namespace vek::host {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Output = std::span<std::uint8_t>;

struct Magic {
    Compression compression;
    std::string_view bytes;
};

// The xz magic ends in a zero byte, so its length, 6, is given explicitly; built from the bare
// literal, the view would stop at 5. Its literal is split after \xfd because the 7 that follows is
// a hex digit and would be read as part of the escape.
constexpr std::array<Magic, 4> kMagics = {{
    {Compression::gzip, "\x1f\x8b"},
    {Compression::xz, std::string_view("\xfd"
                                       "7zXZ\0",
                                       6)},
    {Compression::bzip2, "BZh"},
    {Compression::zstd, "\x28\xb5\x2f\xfd"},
}};

// A zstd stream may start with a skippable frame (as parallel compressors write their index):
// its magic number is one of 0x184D2A50..0x184D2A5F, little-endian, and the decoder skips it.
constexpr std::string_view kZstdSkippableMagicTail = "\x2a\x4d\x18";

// The low four bits of the magic number are free, and little-endian order puts them in the first
// byte: 0x184D2A53 is stored as 53 2a 4d 18, and 0x53 & 0xf0 gives 0x50. The three bytes after it
// are fixed.
bool starts_with_zstd_skippable_frame(std::span<const std::uint8_t> head) noexcept {
    return head.size() >= 1 + kZstdSkippableMagicTail.size() && (head[0] & 0xf0) == 0x50 &&
           std::memcmp(head.data() + 1, kZstdSkippableMagicTail.data(),
                       kZstdSkippableMagicTail.size()) == 0;
}

// The smallest window a zstd frame may have, 1 KiB.
constexpr int kZstdSmallestWindowLog = 10;
// The largest window the zstd library can decode with: 2 GiB on a 64-bit system, 1 GiB on a
// 32-bit one (its ZSTD_WINDOWLOG_MAX, which the library exports only to static linking).
constexpr int kZstdLargestWindowLog = sizeof(std::size_t) == 4 ? 30 : 31;

// The libraries count in unsigned int: a larger piece is handed over in several calls.
unsigned int piece(std::size_t size) noexcept {
    return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

class PlainCopy final : public StreamDecoder {
public:
    std::size_t decode(Bytes& input, bool, Output output) override {
        std::size_t count = std::min(input.size(), output.size());
        std::memcpy(output.data(), input.data(), count);
        input = input.subspan(count);
        return count;
    }
    // Plain data has no end marker, so it may stop at any byte.
    bool complete() const noexcept override { return true; }
};

// Decodes gzip members one after another. Between two members member_ended_ is true, and the next
// input decides whether another member begins or only zero padding follows.
class GzipDecoder final : public StreamDecoder {
public:
    GzipDecoder() {
        // 15 + 16: the largest window, gzip framing only.
        if (inflateInit2(&stream_, 15 + 16) != Z_OK) {
            throw InputError("cannot start the gzip decoder");
        }
    }
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;
    ~GzipDecoder() override { inflateEnd(&stream_); }

    std::size_t decode(Bytes& input, bool, Output output) override {
        if (member_ended_) {
            // Empty input must not reset the stream: that would clear member_ended_, and
            // complete() would report finished data as cut short.
            if (input.empty() || skip_zero_padding(input)) {
                return 0;
            }
            // Resetting keeps the allocated state and the gzip-only framing chosen in the
            // constructor.
            inflateReset(&stream_);
            member_ended_ = false;
        }
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = piece(input.size());
        stream_.next_out = output.data();
        stream_.avail_out = piece(output.size());
        int result = inflate(&stream_, Z_NO_FLUSH);
        // Bytes after the end of a member stay in the input; the next call looks at them.
        input = input.subspan(static_cast<std::size_t>(stream_.next_in - input.data()));
        if (result == Z_STREAM_END) {
            member_ended_ = true;
        } else if (result == Z_MEM_ERROR) {
            // inflate allocates its window only when it first needs it, so memory can run out here
            // as well as in the constructor.
            throw OutOfMemoryError("the system refused the gzip decoder's memory");
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            // Z_BUF_ERROR only says that this call could make no progress; more input or output
            // space lets the decoding go on.
            throw InputError(std::string("the gzip data is damaged: ") +
                             (stream_.msg != nullptr ? stream_.msg : "inflate failed"));
        }
        return static_cast<std::size_t>(stream_.next_out - output.data());
    }
    bool complete() const noexcept override { return member_ended_; }

private:
    // Zero bytes after a member are padding (as a tape or a block device leaves), the end of the
    // data, as gzip's own tool takes them; anything after the padding is not. True when the
    // input was padding, which it then takes.
    bool skip_zero_padding(Bytes& input) {
        // A nonzero byte right after a member starts the next one. Once padding has begun, the
        // same byte is an error, even as the first byte of a later piece, which is why in_padding_
        // is never cleared.
        if (!in_padding_ && input.front() != 0) {
            return false;
        }
        in_padding_ = true;
        auto stray =
            std::find_if(input.begin(), input.end(), [](std::uint8_t byte) { return byte != 0; });
        if (stray != input.end()) {
            throw InputError("the gzip data is damaged: a nonzero byte in the zero padding after "
                             "its last member");
        }
        input = input.subspan(input.size());
        return true;
    }

    z_stream stream_{};
    bool member_ended_ = false;
    bool in_padding_ = false;
};

class Bzip2Decoder final : public StreamDecoder {
public:
    Bzip2Decoder() { start(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    std::size_t decode(Bytes& input, bool, Output output) override {
        if (member_ended_) {
            if (input.empty()) {
                return 0;
            }
            // The old state must be released before start() overwrites stream_, which holds the
            // only pointer to it.
            BZ2_bzDecompressEnd(&stream_);
            start();
        }
        stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        stream_.avail_in = piece(input.size());
        stream_.next_out = reinterpret_cast<char*>(output.data());
        stream_.avail_out = piece(output.size());
        int result = BZ2_bzDecompress(&stream_);
        input = input.subspan(input.size() - stream_.avail_in);
        if (result == BZ_STREAM_END) {
            member_ended_ = true;
        } else if (result == BZ_MEM_ERROR) {
            throw OutOfMemoryError("the system refused the bzip2 decoder's memory");
        } else if (result != BZ_OK) {
            // Running out of input or output space is BZ_OK to this library, so every code left
            // here is a real failure. Bytes after a stream that do not begin another one end up
            // here too.
            throw InputError("the bzip2 data is damaged (error " + std::to_string(result) + ")");
        }
        return output.size() - stream_.avail_out;
    }
    bool complete() const noexcept override { return member_ended_; }

private:
    void start() {
        // Clearing the structure selects the default allocator, and leaves the destructor nothing
        // to free if the initialisation below fails.
        stream_ = bz_stream{};
        member_ended_ = false;
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
            throw InputError("cannot start the bzip2 decoder");
        }
    }

    bz_stream stream_{};
    bool member_ended_ = false;
};

class XzDecoder final : public StreamDecoder {
public:
    explicit XzDecoder(std::uint64_t memory_bound) : memory_bound_(memory_bound) {
        // With LZMA_CONCATENATED the library itself moves on to further streams and skips the
        // padding between them, so no restart is needed here. It also enforces the memory bound,
        // reported later by LZMA_MEMLIMIT_ERROR.
        if (lzma_stream_decoder(&stream_, memory_bound, LZMA_CONCATENATED) != LZMA_OK) {
            throw InputError("cannot start the xz decoder");
        }
    }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;
    ~XzDecoder() override { lzma_end(&stream_); }

    std::size_t decode(Bytes& input, bool input_ends, Output output) override {
        if (ended_) {
            return 0;
        }
        stream_.next_in = input.data();
        stream_.avail_in = input.size();
        stream_.next_out = output.data();
        stream_.avail_out = output.size();
        // LZMA_FINISH is what lets a concatenated decoder return LZMA_STREAM_END; under LZMA_RUN
        // it would keep waiting for another stream.
        lzma_ret result = lzma_code(&stream_, input_ends ? LZMA_FINISH : LZMA_RUN);
        input = input.subspan(input.size() - stream_.avail_in);
        if (result == LZMA_STREAM_END) {
            ended_ = true;
        } else if (result == LZMA_MEMLIMIT_ERROR) {
            throw InputError("the xz data needs more memory to decode than the limit of " +
                             std::to_string(memory_bound_) + " bytes");
        } else if (result == LZMA_MEM_ERROR) {
            throw OutOfMemoryError("the system refused the xz decoder's memory, within the "
                                   "limit of " +
                                   std::to_string(memory_bound_) + " bytes");
        } else if (result != LZMA_OK && result != LZMA_BUF_ERROR) {
            // LZMA_BUF_ERROR means no progress was possible. For data cut short it is let through,
            // and ended_ stays false.
            throw InputError("the xz data is damaged (error " + std::to_string(result) + ")");
        }
        return output.size() - stream_.avail_out;
    }
    // The concatenated stream ends only once the decoder has seen the end of the input.
    bool complete() const noexcept override { return ended_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::uint64_t memory_bound_;
    bool ended_ = false;
};

class ZstdDecoder final : public StreamDecoder {
public:
    explicit ZstdDecoder(std::uint64_t memory_bound)
        : stream_(ZSTD_createDStream()), memory_bound_(memory_bound) {
        if (stream_ == nullptr) {
            throw InputError("cannot start the zstd decoder");
        }
        // The window is the decoder's one large buffer: frames that need a larger one than the
        // bound allows are refused, and so are those beyond the library's largest.
        int window_log = std::bit_width(std::max<std::uint64_t>(memory_bound, 2)) - 1;
        // The window is the largest power of two within the bound: 100 MiB has a bit width of 27,
        // giving 2^26, or 64 MiB. A bound of 0 is raised to 2, gives 1 and is clamped to 10, so
        // windows of 1 KiB are accepted however small the bound.
        window_log_max_ = std::clamp(window_log, kZstdSmallestWindowLog, kZstdLargestWindowLog);
        ZSTD_DCtx_setParameter(stream_, ZSTD_d_windowLogMax, window_log_max_);
    }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;
    ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }

    std::size_t decode(Bytes& input, bool, Output output) override {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        std::size_t result = ZSTD_decompressStream(stream_, &out, &in);
        if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
            // At the library's own maximum a higher memory limit would not help, so the message
            // names the window and not the limit.
            if (window_log_max_ == kZstdLargestWindowLog) {
                throw InputError("the zstd data asks for a window beyond 2^" +
                                 std::to_string(kZstdLargestWindowLog) +
                                 " bytes, which is not supported");
            }
            throw InputError("the zstd data needs more memory to decode than the limit of " +
                             std::to_string(memory_bound_) + " bytes");
        }
        if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) {
            throw OutOfMemoryError("the system refused the zstd decoder's memory");
        }
        if (ZSTD_isError(result)) {
            throw InputError(std::string("the zstd data cannot be decoded: ") +
                             ZSTD_getErrorName(result));
        }
        input = input.subspan(in.pos);
        // A call that moves no bytes returns a nonzero hint for the next frame even when the last
        // one is finished. Ignoring it keeps frame_ended_ true on empty input, while the first
        // bytes of a further frame clear it until that frame is complete.
        if (in.pos > 0 || out.pos > 0) {
            // 0: a frame has just ended, and everything it holds has been written out.
            frame_ended_ = result == 0;
        }
        return out.pos;
    }
    bool complete() const noexcept override { return frame_ended_; }

private:
    // Owned, and freed in the destructor; copying is deleted so that it is not freed twice.
    ZSTD_DStream* stream_;
    std::uint64_t memory_bound_;
    int window_log_max_ = kZstdSmallestWindowLog;
    bool frame_ended_ = false;
};

} // namespace

// A head shorter than a format's magic cannot match it, so at least 6 bytes, the length of the xz
// magic, are needed to tell all formats apart. Empty or unknown data gives Compression::none.
Compression detect_compression(std::span<const std::uint8_t> head) noexcept {
    for (const Magic& magic : kMagics) {
        if (head.size() >= magic.bytes.size() &&
            std::memcmp(head.data(), magic.bytes.data(), magic.bytes.size()) == 0) {
            return magic.compression;
        }
    }
    return starts_with_zstd_skippable_frame(head) ? Compression::zstd : Compression::none;
}

std::string_view compression_name(Compression compression) noexcept {
    switch (compression) {
    case Compression::none:
        return "plain";
    case Compression::gzip:
        return "gzip";
    case Compression::xz:
        return "xz";
    case Compression::bzip2:
        return "bzip2";
    case Compression::zstd:
        return "zstd";
    }
    return "plain";
}

// The bound reaches only xz and zstd, whose data can ask for very large dictionaries or windows.
// The gzip window is at most 32 KiB and a bzip2 block at most 900 kB, so those decoders need no
// limit.
std::unique_ptr<StreamDecoder> make_stream_decoder(Compression compression,
                                                   std::uint64_t memory_bound) {
    switch (compression) {
    case Compression::none:
        break;
    case Compression::gzip:
        return std::make_unique<GzipDecoder>();
    case Compression::xz:
        return std::make_unique<XzDecoder>(memory_bound);
    case Compression::bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Compression::zstd:
        return std::make_unique<ZstdDecoder>(memory_bound);
    }
    return std::make_unique<PlainCopy>();
}

} // namespace vek::host
