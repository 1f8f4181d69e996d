/*
 * Gives the writer a descriptor and settles the file's fate at the end. The constructor picks one
 * of two routes: a temporary, or the path itself when it exists and is not a regular file. An
 * empty temporary_ marks the second route for commit() and the destructor. Callers write to
 * descriptor() and then call commit(); without it the destructor discards the temporary.
 */
#include "host/vek-host/io/replacing_file.h"

#include "host/vek-host/sys/errors.h"
#include "host/vek-host/sys/parent_only_descriptors.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace vek::host {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw OutputError("cannot " + what + " '" + path + "': " + std::strerror(error));
}

// mkostemp makes files that only their owner may read; the finished output gets the permissions
// of any newly created file, as the process's umask sets them.
mode_t new_file_mode() {
    // umask() tells the old mask only by setting a new one, so it is put back at once; a mask of
    // 022 gives 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
    struct stat status{};
    // lstat sees a symbolic link itself rather than its target, so a link to a regular file is not
    // replaced.
    bool exists = ::lstat(path_.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        fail("replace", path_, EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        open_in_place();
    } else {
        create_temporary();
    }
    keep_from_children(descriptor_);
}

void ReplacingFile::open_in_place() {
    descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor_ < 0) {
        fail("open the output file", path_, errno);
    }
}

void ReplacingFile::create_temporary() {
    std::string pattern = path_ + ".partial-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    SignalsHeld held; // until the file is registered for removal on a signal
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ < 0) {
        fail("create the output file", path_, errno);
    }
    temporary_.assign(name.data());
    removal_ = std::make_unique<RemovalOnSignal>(temporary_);
    if (::fchmod(descriptor_, new_file_mode()) != 0) {
        // A constructor that throws runs no destructor, so the file is closed and removed here;
        // errno is saved because both calls may change it.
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
        stop_keeping_from_children(descriptor_);
        ::close(descriptor_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
    removal_.reset();
}

void ReplacingFile::commit() {
    // With descriptor_ at -1, the destructor after a failed close or rename does not close it
    // again, yet still removes the temporary.
    int descriptor = std::exchange(descriptor_, -1);
    stop_keeping_from_children(descriptor);
    if (::close(descriptor) != 0) {
        fail("finish writing", temporary_.empty() ? path_ : temporary_, errno);
    }
    if (!temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        fail("replace", path_, errno);
    }
    committed_ = true;
    removal_.reset();
}

} // namespace vek::host
