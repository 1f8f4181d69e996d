// Formula files in every compressed form: told apart by content, decoded in pieces across the
// buffers' edges, concatenated members read as one, and damaged, truncated or oversized data
// refused with the file's name.
#include "host/vek-host/io/formula_input.h"
#include "host/vek-host/sys/chunk_digest.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/sha256.h"

#include <bzlib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using vek::host::Compression;
using vek::host::DecodedText;
using vek::host::InputError;

// Compresses texts with the real libraries, puts the bytes into an in-memory file and reads them
// back through DecodedText, which has to find the form from the content alone. The helpers at the
// top each produce one complete member, so tests can join, cut or damage members as plain strings.
// FormulaFile owns the descriptor and gives either the whole decoded text or its digest. The
// generated formulas are the same on every run, and refusals are checked by exception type and
// mostly by message.
std::string gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer in place of
    // its own wrapper.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound is asked for after the stream is set up, as it depends on the settings. With that
    // much room a single deflate call with Z_FINISH completes the stream.
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Drops the unused zero bytes, which would otherwise follow the member as trailing data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string xz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    // Used as the write position: it has to start at 0, and the encoder leaves it at the end of
    // the compressed data.
    std::size_t size = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size());
    out.resize(size);
    return out;
}

std::string bzip2(const std::string& text) {
    // The room bzip2 asks for in the worst case: the input, one percent more and 600 bytes. The
    // variable goes in as the capacity and comes back as the compressed length.
    auto size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
    std::string out(size, '\0');
    BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                             static_cast<unsigned int>(text.size()), 9, 0, 0);
    out.resize(size);
    return out;
}

// Streamed, as a compressor reading a pipe writes it: the frame does not record its size.
std::string zstd(const std::string& text) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // ZSTD_compress2 sees the whole input and would record its size in the frame, so the flag has
    // to be turned off to get the streamed form.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    std::size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    out.resize(size);
    return out;
}

std::string compress(Compression compression, const std::string& text) {
    switch (compression) {
    case Compression::none:
        return text;
    case Compression::gzip:
        return gzip(text);
    case Compression::xz:
        return xz(text);
    case Compression::bzip2:
        return bzip2(text);
    case Compression::zstd:
        return zstd(text);
    }
    // Reached only by a value outside the cases above, where the function would otherwise end
    // without returning a string.
    throw std::logic_error("unknown compression");
}

// The bytes as a file of their own, read back through the decoder.
class FormulaFile {
public:
    // The file lives in memory and has no path to clean up. Writing leaves the offset at the end,
    // so it is set back to 0 for a reader to start at the first byte.
    explicit FormulaFile(const std::string& bytes) : fd_(::memfd_create("formula", MFD_CLOEXEC)) {
        if (fd_ < 0 ||
            ::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::lseek(fd_, 0, SEEK_SET) != 0) {
            throw std::runtime_error("cannot make the test file");
        }
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    FormulaFile(const FormulaFile&) = delete;
    FormulaFile& operator=(const FormulaFile&) = delete;
    ~FormulaFile() { ::close(fd_); }

    // Reads on from the descriptor's current position, so the tests make a new FormulaFile for
    // each reading. When asked for, the form is taken before the first chunk is requested: it must
    // be known once the decoder is constructed.
    std::string read(std::uint64_t bound = vek::host::kUnboundedInput,
                     Compression* detected = nullptr) const {
        DecodedText text(fd_, "test.cnf", bound);
        if (detected != nullptr) {
            *detected = text.compression();
        }
        std::string whole;
        // An empty chunk marks the end of the text. Each chunk is copied into the result before
        // the next one is requested.
        for (std::string_view chunk = text.next(); !chunk.empty(); chunk = text.next()) {
            whole += chunk;
        }
        return whole;
    }

    // Reads the first bytes of the text as a reader would, then takes the digest.
    std::string digest_after_reading(std::size_t count) const {
        DecodedText text(fd_, "test.cnf", vek::host::kUnboundedInput);
        // Chunks are taken whole, so more than `count` bytes may be read, and 0 reads none. The
        // count must not exceed the text's length, or the loop would keep getting empty chunks.
        for (std::size_t read = 0; read < count;) {
            read += text.next().size();
        }
        return text.decoded_sha256();
    }

private:
    int fd_;
};

// Varied enough that it does not compress to almost nothing, and larger than the buffers.
std::string formula_text(std::size_t clauses) {
    std::string text = "p cnf 1000 " + std::to_string(clauses) + "\n";
    // A fixed nonzero start makes the text repeatable; from 0 the shifts and xors below would give
    // 0 for ever.
    std::uint64_t state = 88172645463325252ULL;
    for (std::size_t i = 0; i < clauses; ++i) {
        for (int k = 0; k < 3; ++k) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // Keeps 0 out of the literals, as it would close the clause early. A remainder of 1000
            // is even and gives 1000 - 1000 + 1 = 1, while an odd one such as 1999 gives 999. The
            // result is odd in either case and lies between -999 and 999, within the 1000 declared
            // variables.
            text +=
                std::to_string(static_cast<int>(state % 2000) - 1000 + (state % 2 ? 0 : 1)) + " ";
        }
        text += "0\n";
    }
    return text;
}

// Plain text is left out: it has no members to join and no structure by which a cut could be
// noticed.
constexpr Compression kCompressed[] = {Compression::gzip, Compression::xz, Compression::bzip2,
                                       Compression::zstd};

TEST(FormulaInput, EveryFormDecodesToThePlainTextAndIsToldByItsContent) {
    const std::string text = formula_text(15000); // some 190 KB: several buffers' worth
    for (Compression compression : {Compression::none, Compression::gzip, Compression::xz,
                                    Compression::bzip2, Compression::zstd}) {
        SCOPED_TRACE(std::string(vek::host::compression_name(compression)));
        Compression detected = Compression::none;
        EXPECT_EQ(
            FormulaFile(compress(compression, text)).read(vek::host::kUnboundedInput, &detected),
            text);
        EXPECT_EQ(detected, compression);
    }
}

// The digest covers the whole decoded text in every form, also when the reader stopped early.
TEST(FormulaInput, TheDigestIsTakenOverTheWholeDecodedText) {
    // The added lines are the '%' ending at which a DIMACS reader stops; their bytes still belong
    // to the digest.
    const std::string text = formula_text(15000) + "%\n0\n";
    const std::string expected = vek::host::sha256_hex(text);
    for (Compression compression : {Compression::none, Compression::gzip, Compression::xz,
                                    Compression::bzip2, Compression::zstd}) {
        SCOPED_TRACE(std::string(vek::host::compression_name(compression)));
        // Nothing read, a start only, and everything: the digest call has to decode whatever
        // remains in each case.
        for (std::size_t read_first : {std::size_t{0}, std::size_t{100}, text.size()}) {
            FormulaFile file(compress(compression, text));
            EXPECT_EQ(file.digest_after_reading(read_first), expected);
        }
    }
    EXPECT_EQ(FormulaFile("").digest_after_reading(0), vek::host::sha256_hex(""));
}

TEST(FormulaInput, ConcatenatedMembersReadAsOneText) {
    for (Compression compression : kCompressed) {
        SCOPED_TRACE(std::string(vek::host::compression_name(compression)));
        // Each part is a complete member with its own header and end, so the decoder has to start
        // afresh twice within one file.
        std::string bytes = compress(compression, "p cnf 2 2\n") +
                            compress(compression, "1 2 0\n") + compress(compression, "-1 0\n");
        EXPECT_EQ(FormulaFile(bytes).read(), "p cnf 2 2\n1 2 0\n-1 0\n");
    }
}

TEST(FormulaInput, ShortAndEmptyPlainFilesAreText) {
    EXPECT_EQ(FormulaFile("").read(), "");
    EXPECT_EQ(FormulaFile("1 0\n").read(), "1 0\n");
    EXPECT_EQ(FormulaFile("\x1f").read(), "\x1f"); // half a gzip magic number is no gzip file
}

TEST(FormulaInput, TruncatedAndDamagedDataIsRefusedWithTheFileName) {
    const std::string text = formula_text(2000);
    for (Compression compression : kCompressed) {
        SCOPED_TRACE(std::string(vek::host::compression_name(compression)));
        std::string bytes = compress(compression, text);
        // The last five bytes belong to the end of the format; in gzip they are part of the 8-byte
        // trailer. All the text may have been decoded by then, and the file must still be refused.
        EXPECT_THAT([&] { FormulaFile(bytes.substr(0, bytes.size() - 5)).read(); },
                    testing::ThrowsMessage<InputError>(testing::StartsWith("test.cnf: ")));
        std::string damaged = bytes;
        // Changes a stretch in the middle and leaves the start alone, so the form is still
        // recognised and the fault has to be found while decoding.
        for (std::size_t i = damaged.size() / 3; i < damaged.size() / 2; ++i) {
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        }
        EXPECT_THROW(FormulaFile(damaged).read(), InputError);
        // What follows a complete member must be another member; other bytes are refused and not
        // ignored.
        EXPECT_THAT([&] { FormulaFile(bytes + "garbage").read(); },
                    testing::ThrowsMessage<InputError>(testing::StartsWith("test.cnf: ")));
    }
}

// A zstd skippable frame: its magic number (0x184D2A50 + `low`), its length, then its bytes.
std::string skippable_frame(std::uint8_t low, std::size_t length) {
    std::string frame = {static_cast<char>(0x50 | low), '\x2a', '\x4d', '\x18'};
    for (int i = 0; i < 4; ++i) {
        frame.push_back(static_cast<char>(length >> (8 * i)));
    }
    return frame + std::string(length, '\x5a');
}

// What the formats' own tools pass over is passed over, and nothing more: zstd's skippable
// frames wherever they lie, and zero padding after the last gzip member.
TEST(FormulaInput, FramingThatTheFormatsToolsSkipIsSkipped) {
    const std::string head = "p cnf 2 2\n";
    const std::string tail = "1 2 0\n-1 0\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string error; // empty: the bytes decode to head + tail
    };
    const Case cases[] = {
        {"skippable frame first", skippable_frame(0, 5) + zstd(head + tail), ""},
        {"skippable frames, the last magic",
         skippable_frame(15, 0) + skippable_frame(15, 3) + zstd(head + tail), ""},
        {"skippable frame between", zstd(head) + skippable_frame(7, 300000) + zstd(tail), ""},
        {"skippable frame last", zstd(head + tail) + skippable_frame(1, 2), ""},
        {"skippable frame cut short", zstd(head + tail) + skippable_frame(1, 9).substr(0, 12),
         "the zstd data ends before its stream does"},
        {"gzip, zero padding", gzip(head + tail) + std::string(300000, '\0'), ""},
        {"gzip members, zero padding", gzip(head) + gzip(tail) + std::string(1, '\0'), ""},
        {"gzip, zero padding, then garbage", gzip(head + tail) + std::string(9, '\0') + "x",
         "the gzip data is damaged: a nonzero byte in the zero padding after its last member"},
        {"gzip, zero padding, then a member", gzip(head) + std::string(9, '\0') + gzip(tail),
         "the gzip data is damaged: a nonzero byte in the zero padding"},
        {"gzip, then garbage", gzip(head + tail) + "garbage", "test.cnf: the gzip data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormulaFile file(c.bytes);
        if (c.error.empty()) {
            EXPECT_EQ(file.read(), head + tail);
        } else {
            EXPECT_THAT([&] { file.read(); },
                        testing::ThrowsMessage<InputError>(testing::HasSubstr(c.error)));
        }
    }
}

// Every chunk is checked, and the offset counts from the start of the text, not of the chunk:
// the NUL lies in the second chunk, at its first byte, and in the last.
TEST(FormulaInput, ANulByteBeyondTheFirstChunkIsRefusedAtItsOffsetInTheText) {
    const std::string text = formula_text(30000); // some three buffers' worth
    constexpr std::size_t kChunk = vek::host::ChunkDigest::kBufferSize;
    for (std::size_t offset : {kChunk, kChunk + 70001, text.size() - 1}) {
        std::string with_nul = text;
        with_nul[offset] = '\0';
        for (Compression compression : {Compression::none, Compression::gzip, Compression::xz,
                                        Compression::bzip2, Compression::zstd}) {
            SCOPED_TRACE(std::string(vek::host::compression_name(compression)) + " offset " +
                         std::to_string(offset));
            FormulaFile file(compress(compression, with_nul));
            EXPECT_THAT([&] { file.read(); },
                        testing::ThrowsMessage<InputError>(
                            "test.cnf: a NUL byte at offset " + std::to_string(offset) +
                            " of the text: a formula file holds text, not binary data"));
        }
    }
}

TEST(FormulaInput, TheBoundOnDecodedBytesHolds) {
    const std::string text = formula_text(20000);
    // The forms whose decoders' memory does not depend on the bound.
    for (Compression compression : {Compression::none, Compression::gzip, Compression::bzip2}) {
        SCOPED_TRACE(std::string(vek::host::compression_name(compression)));
        FormulaFile file(compress(compression, text));
        // The bound is inclusive: a text of exactly that size passes, and one byte less refuses
        // it.
        EXPECT_EQ(file.read(text.size()), text);
        EXPECT_THAT([&] { FormulaFile(compress(compression, text)).read(text.size() - 1); },
                    testing::ThrowsMessage<InputError>(
                        testing::HasSubstr("the formula is larger than the limit of " +
                                           std::to_string(text.size() - 1) + " bytes")));
    }
}

TEST(FormulaInput, TheBoundLimitsTheDecodersMemory) {
    // xz at its default preset asks for an 8 MiB dictionary; a zstd frame that does not record
    // its size keeps the window of its level, 512 KiB here.
    for (const std::string& bytes : {xz(formula_text(100)), zstd(formula_text(40000))}) {
        // The bound is 131072 bytes. The xz text is only about 1.3 KB, so its size cannot be the
        // reason for the refusal; the zstd text is larger than the bound, but the message must
        // still name the memory, not the size.
        EXPECT_THAT([&] { FormulaFile(bytes).read(1 << 17); },
                    testing::ThrowsMessage<InputError>(testing::HasSubstr("needs more memory")));
    }
}

} // namespace
