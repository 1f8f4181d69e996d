/*
 * Holds one output file open under an exclusive lock, for reading back what an earlier run left
 * and then adding lines to it. The constructor opens, checks and locks the file before taking its
 * size and setting up the stream and the output, which share one descriptor. Reads use pread with
 * offsets of their own and writes go to the end, so neither disturbs the other. size_ follows each
 * truncate and append; replace ends the appending.
 */
#include "host/vek-host/batch/resumable_file.h"

#include "host/vek-host/io/replacing_file.h"
#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/parent_only_descriptors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vek::host {
namespace {

std::string in_quotes(const std::string& path) {
    return "'" + path + "'";
}

// Takes the reason from errno, so it must be called before anything else can change it.
[[noreturn]] void throw_system(const std::string& what, const std::string& path) {
    throw OutputError("cannot " + what + " " + in_quotes(path) + ": " + std::strerror(errno));
}

// The output file, opened or created, never through a symbolic link: one planted at the path
// would make the run write, or create, a file it was not given. A file created between the two
// attempts (another run starting) is opened by the second.
int open_without_following(const std::string& path, std::string_view writer) {
    // O_APPEND puts each write at the file's current end, so after a truncate the next line lands
    // at the cut without a seek.
    constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int descriptor = ::open(path.c_str(), kFlags);
        if (descriptor < 0 && errno == ENOENT) {
            descriptor = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        }
        if (descriptor >= 0) {
            return descriptor;
        }
        if (errno == ELOOP) {
            throw OutputError(in_quotes(path) + " is a symbolic link; a " + std::string(writer) +
                              " writes only a file at the path itself");
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw_system("open", path);
}

// Reads `length` bytes at `offset`, fewer only at the end of the file.
std::size_t read_fully(int descriptor, char* bytes, std::size_t length, std::uint64_t offset,
                       const std::string& path) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t count =
            ::pread(descriptor, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            throw_system("read", path);
        }
        // The end of the file: 10 bytes asked at offset 95 of a 100-byte file give 5, then 0, and
        // the result is 5.
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

// The file from its start, a chunk at a time, whatever the descriptor's offset.
class FileReading final : public std::streambuf {
public:
    FileReading(int descriptor, const std::string& path) : descriptor_(descriptor), path_(path) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        std::size_t count = read_fully(descriptor_, chunk_.data(), chunk_.size(), offset_, path_);
        offset_ += count;
        setg(chunk_.data(), chunk_.data(), chunk_.data() + count);
        return count == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
    }

private:
    int descriptor_;
    // A reference to the owner's path_, which must outlive this reader; ResumableFile declares
    // path_ first, so it is destroyed last.
    const std::string& path_;
    std::uint64_t offset_ = 0;
    std::array<char, 1 << 16> chunk_{};
};

} // namespace

ResumableFile::ResumableFile(std::string path, std::string_view writer) : path_(std::move(path)) {
    if (path_.empty()) {
        throw OutputError("the output file name is empty");
    }
    descriptor_ = open_without_following(path_, writer);
    // A forked child shares the open file, and the flock lock with it; O_CLOEXEC closes the
    // descriptor only at an exec.
    keep_from_children(descriptor_);
    try {
        struct stat status{};
        if (::fstat(descriptor_, &status) != 0) {
            throw_system("examine", path_);
        }
        if (!S_ISREG(status.st_mode)) {
            throw OutputError(quoted() + " is not a regular file");
        }
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                throw OutputError(quoted() + " is being written by another " + std::string(writer));
            }
            throw_system("lock", path_);
        }
        // Examined again under the lock: a run that held it may have grown the file meanwhile.
        if (::fstat(descriptor_, &status) != 0) {
            throw_system("examine", path_);
        }
        size_ = static_cast<std::uint64_t>(status.st_size);
        output_.emplace(descriptor_, quoted());
        reading_ = std::make_unique<FileReading>(descriptor_, path_);
        text_ = std::make_unique<std::istream>(reading_.get());
    } catch (...) {
        // The destructor does not run when the constructor throws, so the descriptor is given up
        // here. This comes before the close, after which the system may hand the same number to
        // another file.
        stop_keeping_from_children(descriptor_);
        ::close(descriptor_);
        throw;
    }
}

ResumableFile::~ResumableFile() {
    stop_keeping_from_children(descriptor_);
    ::close(descriptor_);
}

std::string ResumableFile::quoted() const {
    return in_quotes(path_);
}

void ResumableFile::truncate(std::uint64_t bytes) {
    // `bytes` should not exceed size_, since ftruncate would then lengthen the file with zero
    // bytes.
    if (bytes != size_ && ::ftruncate(descriptor_, static_cast<off_t>(bytes)) != 0) {
        throw_system("truncate", path_);
    }
    size_ = bytes;
}

void ResumableFile::append_line(std::string_view line) {
    output_->append(line);
    output_->append("\n");
    output_->flush();
    // Counted only once the flush has succeeded, with 1 for the line break: a 10-byte line takes
    // size_ from 100 to 111. After a failure size_ still ends at the last whole line.
    size_ += line.size() + 1;
}

std::string ResumableFile::read_at(std::uint64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    if (read_fully(descriptor_, bytes.data(), length, offset, path_) != length) {
        throw OutputError("cannot read " + quoted() + ": it is shorter than this run wrote it");
    }
    return bytes;
}

void ResumableFile::replace(const std::function<void(BufferedOutput&)>& write) {
    ReplacingFile replacement(path_);
    BufferedOutput output(replacement.descriptor(), quoted());
    write(output);
    // The buffered text must reach the new file before the commit puts it in place. If `write` or
    // the flush throws, the commit is not reached.
    output.flush();
    replacement.commit();
    // From here append_line has no output to write to and must not be called.
    output_.reset();
}

} // namespace vek::host
