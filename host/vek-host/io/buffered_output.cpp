#include "host/vek-host/io/buffered_output.h"

#include "host/vek-host/sys/errors.h"

#include <unistd.h>

#include <cerrno>

namespace vek::host {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

} // namespace

BufferedOutput::BufferedOutput(int descriptor, std::string name)
    : descriptor_(descriptor), name_(std::move(name)), buffer_(kBufferBytes) {}

void BufferedOutput::flush() {
    write_all({buffer_.data(), used_});
    used_ = 0;
}

// The text does not fit into what is left of the buffer: empty it, then keep the text if it
// fits and write it straight through if it is larger than the whole buffer.
void BufferedOutput::append_slowly(std::string_view text) {
    flush();
    if (text.size() > buffer_.size()) {
        write_all(text);
        return;
    }
    append(text);
}

void BufferedOutput::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw OutputError("cannot write to " + name_ + ": " +
                              (written < 0 ? std::strerror(errno) : "nothing was written"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace vek::host
