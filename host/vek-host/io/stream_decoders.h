// The compressed forms a formula may come in, told apart by their first bytes (never by a file's
// name), and a streaming decoder for each: a few fixed buffers, whatever the size of the data.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace vek::host {

enum class Compression { none, gzip, xz, bzip2, zstd };

// The most leading bytes detect_compression looks at.
inline constexpr std::size_t kCompressionMagicSize = 6;

// The form whose magic number `head` starts with (for zstd, that of a data frame or of a
// skippable one); none when it matches no form (also when it is shorter than the magic number
// it starts like).
Compression detect_compression(std::span<const std::uint8_t> head) noexcept;

// "plain", "gzip", "xz", "bzip2", "zstd".
std::string_view compression_name(Compression compression) noexcept;

// Turns the compressed bytes into the plain ones, piece by piece. Concatenated members (as
// `cat a.gz b.gz` makes them) decode as one stream; what the formats' own tools pass over is
// passed over too: zstd's skippable frames, wherever they lie, and zero bytes after the last
// gzip member.
class StreamDecoder {
public:
    virtual ~StreamDecoder() = default;

    // Decodes from the front of `input`, which it advances past what it took, into `output`, and
    // returns how many bytes it wrote there. `input_ends` says that no input follows `input`.
    // Throws InputError, without a source name, when the data is damaged or needs more memory
    // than the decoder may use.
    virtual std::size_t decode(std::span<const std::uint8_t>& input, bool input_ends,
                               std::span<std::uint8_t> output) = 0;

    // Whether what was decoded so far ends where a complete stream may end.
    virtual bool complete() const noexcept = 0;
};

// A decoder of `compression` (none copies) whose own working memory stays within
// `memory_bound` bytes where the format lets the bound be set (xz, zstd; the gzip and bzip2
// decoders use less than 4 MiB whatever the data).
std::unique_ptr<StreamDecoder> make_stream_decoder(Compression compression,
                                                   std::uint64_t memory_bound);

} // namespace vek::host
