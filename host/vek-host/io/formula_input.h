// A formula file as a stream of its plain text, whether it was written plain or compressed: the
// form is told by the file's first bytes, and the text is decoded as it is read, in fixed
// buffers. The path "-" is standard input, which may be a pipe.
#pragma once

#include "host/vek-host/io/stream_decoders.h"
#include "host/vek-host/io/text_source.h"
#include "host/vek-host/sys/chunk_digest.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace vek::host {

// No bound on the decoded size.
inline constexpr std::uint64_t kUnboundedInput = std::numeric_limits<std::uint64_t>::max();

// The decoded text of the bytes read from a descriptor, which it does not own, in chunks of its
// output buffer. Errors (a read that fails, damaged or truncated data, more decoded bytes than
// the bound, a NUL byte) are InputErrors "<name>: <what>", thrown from next().
class DecodedText final : public TextSource {
public:
    // Reads the first bytes at once to tell the form. `byte_bound` bounds the decoded bytes and
    // the decoder's own working memory; `holder` (a constant, which the text keeps a view of)
    // says what the text is when it refuses a NUL byte (see refuse_nul_bytes).
    DecodedText(int fd, std::string name, std::uint64_t byte_bound,
                std::string_view holder = kFormulaTextHolder);

    std::string_view next() override;

    Compression compression() const noexcept { return compression_; }
    // Decodes whatever the reader left unread (a trailer after the formula's end, say) and
    // gives the SHA-256 of the whole decoded text: the formula's content, whatever form the
    // file has. The bound and the decoding errors hold for the rest as for the text read.
    std::string decoded_sha256();

private:
    // Reads more input behind what is left; false at the end of the input.
    bool refill();
    [[noreturn]] void fail(std::string_view what) const;

    int fd_;
    std::string name_;
    std::uint64_t byte_bound_;
    std::string_view holder_;
    std::uint64_t decoded_ = 0;
    std::uint64_t consumed_ = 0;
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t input_begin_ = 0;
    std::size_t input_end_ = 0;
    bool input_ended_ = false;
    bool text_ended_ = false;
    Compression compression_ = Compression::none;
    std::unique_ptr<StreamDecoder> decoder_;
    // Every decoded byte, taken as it is decoded; its buffers are the decoder's output.
    ChunkDigest decoded_digest_;
};

// A formula file opened for reading: its path or "-" for standard input.
class FormulaInput {
public:
    // Throws InputError "<option>: cannot open <path>: <reason>" (without "<option>: " when the
    // option is empty: a positional argument). `holder` as for DecodedText.
    FormulaInput(const std::string& path, std::string_view option,
                 std::uint64_t byte_bound = kUnboundedInput,
                 std::string_view holder = kFormulaTextHolder);
    FormulaInput(const FormulaInput&) = delete;
    FormulaInput& operator=(const FormulaInput&) = delete;
    ~FormulaInput();

    // Errors while reading propagate as InputError from its calls.
    DecodedText& text() noexcept { return *text_; }
    // The path, or "standard input".
    const std::string& name() const noexcept { return name_; }
    Compression compression() const noexcept { return text_->compression(); }
    // The SHA-256 of the file's whole decoded text, as DecodedText::decoded_sha256.
    std::string decoded_sha256() { return text_->decoded_sha256(); }

private:
    int fd_;
    std::string name_;
    std::unique_ptr<DecodedText> text_;
};

// Whether standard input is a pipe, a socket or a regular file: input meant for the tool, as a
// terminal or /dev/null is not.
bool standard_input_redirected() noexcept;

} // namespace vek::host
