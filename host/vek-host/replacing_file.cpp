#include "host/vek-host/replacing_file.h"

#include "host/vek-host/output_error.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vek::host {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw OutputError("cannot " + what + " '" + path + "': " + std::strerror(error));
}

// mkstemp makes files that only their owner may read; the finished output gets the permissions
// of any newly created file, as the process's umask sets them.
mode_t new_file_mode() {
    // The mask can only be read by setting another, so it is put back at once. A mask of 022 gives
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    std::string pattern = path_ + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsHeld held; // until the file is registered for removal on a signal
    descriptor_ = ::mkstemp(name.data());
    if (descriptor_ < 0) {
        fail("create the output file", path_, errno);
    }
    temporary_.assign(name.data());
    removal_ = std::make_unique<RemovalOnSignal>(temporary_);
    if (::fchmod(descriptor_, new_file_mode()) != 0) {
        int error = errno;
        ::close(descriptor_);
        ::unlink(temporary_.c_str());
        fail("set the permissions of", temporary_, error);
    }
}

ReplacingFile::~ReplacingFile() {
    if (committed_) {
        return;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    ::unlink(temporary_.c_str());
    removal_.reset();
}

void ReplacingFile::commit() {
    int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        fail("finish writing", temporary_, errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail("replace", path_, errno);
    }
    committed_ = true;
    removal_.reset();
}

} // namespace vek::host
