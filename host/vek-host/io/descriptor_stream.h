// An input stream over an open file descriptor, which it closes: for a file the tool opened
// itself with the checks a stream's own opening cannot make (a regular file, opened without
// blocking; see sys/regular_file.h), read by the readers that take a stream.
#pragma once

#include <array>
#include <istream>
#include <streambuf>

namespace vek::host {

class DescriptorStream : public std::istream {
public:
    explicit DescriptorStream(int descriptor);
    DescriptorStream(const DescriptorStream&) = delete;
    DescriptorStream& operator=(const DescriptorStream&) = delete;
    ~DescriptorStream() override;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int descriptor) noexcept : descriptor_(descriptor) {}
        int descriptor() const noexcept { return descriptor_; }

    protected:
        // A failed read throws std::ios_base::failure, as a file stream's buffer does.
        int_type underflow() override;

    private:
        int descriptor_;
        std::array<char, 1 << 16> bytes_{};
    };

    Buffer buffer_;
};

} // namespace vek::host
