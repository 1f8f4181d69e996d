/*
 * Opens a formula from a path or standard input and delivers its decoded text chunk by chunk.
 * Construction reads just enough to detect the compression and make the decoder. Each call to
 * next() then refills the input buffer if it is used up, decodes into a buffer lent by the digest,
 * checks the chunk, and adds it to the digest before returning it. An empty chunk means the text
 * has ended.
 */
#include "host/vek-host/io/formula_input.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/memory_limit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vek::host {
namespace {

constexpr std::size_t kInputBufferSize = std::size_t{1} << 17;

int open_formula(const std::string& path, std::string_view option) {
    if (path == "-") {
        return STDIN_FILENO;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::string prefix = option.empty() ? "" : std::string(option) + ": ";
        throw InputError(prefix + "cannot open " + path + ": " + std::strerror(errno));
    }
    return fd;
}

} // namespace

DecodedText::DecodedText(int fd, std::string name, std::uint64_t byte_bound,
                         std::string_view holder)
    : fd_(fd), name_(std::move(name)), byte_bound_(byte_bound), holder_(holder),
      input_(std::make_unique<std::uint8_t[]>(kInputBufferSize)) {
    // One read may bring fewer bytes than detection needs, as from a pipe, so reading repeats; an
    // input that ends sooner is judged by the bytes it has.
    while (input_end_ < kCompressionMagicSize && refill()) {
    }
    compression_ = detect_compression({input_.get(), input_end_});
    try {
        // The decoder's working memory stays within the memory limit as well.
        decoder_ = make_stream_decoder(compression_, std::min(byte_bound_, memory_limit()));
    } catch (const InputError& error) {
        fail(error.what());
    }
}

bool DecodedText::refill() {
    if (input_ended_) {
        return false;
    }
    // Starting over at 0 makes room again: with the end left at the buffer's size, read would be
    // asked for 0 bytes, and its result of 0 would pass for the end of the input.
    if (input_begin_ == input_end_) {
        input_begin_ = input_end_ = 0;
    }
    while (true) {
        ssize_t count = ::read(fd_, input_.get() + input_end_, kInputBufferSize - input_end_);
        if (count > 0) {
            input_end_ += static_cast<std::size_t>(count);
            return true;
        }
        if (count == 0) {
            input_ended_ = true;
            return false;
        }
        if (errno != EINTR) {
            fail(std::string("cannot read: ") + std::strerror(errno));
        }
    }
}

std::string_view DecodedText::next() {
    while (!text_ended_) {
        if (input_begin_ == input_end_) {
            refill();
        }
        // decode shrinks this span by what it takes, so the drop in size is the count consumed.
        // After the input has ended it still runs on an empty span, and what it then writes is
        // delivered before the text counts as ended.
        std::span<const std::uint8_t> input(input_.get() + input_begin_, input_end_ - input_begin_);
        std::size_t offered = input.size();
        std::span<std::uint8_t> output = decoded_digest_.next_buffer();
        std::size_t written = 0;
        try {
            written = decoder_->decode(input, input_ended_, output);
        } catch (const InputError& error) {
            fail(error.what());
        }
        input_begin_ += offered - input.size();
        consumed_ += offered - input.size();
        if (written > 0) {
            // Compared by subtraction so that no sum can overflow; decoded_ stays within the bound
            // because this check precedes its growth. With a bound of 100 and 90 decoded, 10 more
            // bytes pass and 11 fail.
            if (written > byte_bound_ - decoded_) {
                fail("the formula is larger than the limit of " + std::to_string(byte_bound_) +
                     " bytes");
            }
            std::string_view chunk(reinterpret_cast<const char*>(output.data()), written);
            refuse_nul_bytes(chunk, decoded_, name_, holder_);
            decoded_ += written;
            decoded_digest_.hand_over(written);
            return chunk;
        }
        // Nothing was written. If the decoder took some bytes and input may still follow, neither
        // branch applies and the loop goes on.
        if (input_ended_ && input_begin_ == input_end_) {
            if (!decoder_->complete()) {
                fail("the " + std::string(compression_name(compression_)) +
                     " data ends before its stream does (a truncated file?)");
            }
            text_ended_ = true;
        } else if (input.size() == offered && offered > 0) {
            // The decoder took nothing and wrote nothing: it would never move again.
            fail("the " + std::string(compression_name(compression_)) +
                 " data cannot be decoded past byte " + std::to_string(consumed_));
        }
    }
    return {};
}

// Consumes whatever text is left, so a caller that wants the text must take it first; next()
// returns only empty chunks afterwards.
std::string DecodedText::decoded_sha256() {
    // What was delivered was taken into the digest when it was decoded.
    while (!next().empty()) {
    }
    return decoded_digest_.hex_digest();
}

void DecodedText::fail(std::string_view what) const {
    throw InputError(name_ + ": " + std::string(what));
}

FormulaInput::FormulaInput(const std::string& path, std::string_view option,
                           std::uint64_t byte_bound, std::string_view holder)
    : fd_(open_formula(path, option)), name_(path == "-" ? "standard input" : path) {
    // A constructor that throws gets no destructor call, so the descriptor is closed here;
    // standard input is left open.
    try {
        text_ = std::make_unique<DecodedText>(fd_, name_, byte_bound, holder);
    } catch (...) {
        if (fd_ != STDIN_FILENO) {
            ::close(fd_);
        }
        throw;
    }
}

FormulaInput::~FormulaInput() {
    if (fd_ != STDIN_FILENO) {
        ::close(fd_);
    }
}

// A terminal or other character device gives false, as does a closed standard input, where fstat
// fails.
bool standard_input_redirected() noexcept {
    struct stat status{};
    return ::fstat(STDIN_FILENO, &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISREG(status.st_mode));
}

} // namespace vek::host
