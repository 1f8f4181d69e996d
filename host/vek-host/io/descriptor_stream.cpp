/*
 * Feeds an istream from a descriptor through one fixed array, refilled by a read whenever its
 * bytes are used up.
 */
#include "host/vek-host/io/descriptor_stream.h"

#include <unistd.h>

#include <cerrno>
#include <ios>

namespace vek::host {

DescriptorStream::DescriptorStream(int descriptor) : std::istream(nullptr), buffer_(descriptor) {
    // The base is constructed before buffer_, so it starts with no buffer; setting one here also
    // clears the badbit that the null left.
    rdbuf(&buffer_);
}

DescriptorStream::~DescriptorStream() {
    ::close(buffer_.descriptor());
}

DescriptorStream::Buffer::int_type DescriptorStream::Buffer::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    ssize_t count = 0;
    // A signal that interrupts the read before any data arrives is no failure.
    do {
        count = ::read(descriptor_, bytes_.data(), bytes_.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        // As a file stream's buffer reports a failed read; errno tells why.
        throw std::ios_base::failure("cannot read");
    }
    if (count == 0) {
        return traits_type::eof();
    }
    // A short read is normal, so the readable range ends at count.
    setg(bytes_.data(), bytes_.data(), bytes_.data() + count);
    return traits_type::to_int_type(*gptr());
}

} // namespace vek::host
