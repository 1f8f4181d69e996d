/*
 * Guards the standard descriptors at both ends of a run: the closed ones are filled before other
 * files can take their numbers, and buffered output is forced out and checked at the end.
 */
#include "host/vek-host/sys/standard_streams.h"

#include "host/vek-host/sys/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace vek::host {

void occupy_closed_standard_streams() noexcept {
    for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // Only EBADF means that the descriptor is closed.
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int placeholder =
            ::open("/dev/null", (descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        // open returns the lowest free number, which is usually the wanted one already; otherwise
        // it is moved there.
        if (placeholder >= 0 && placeholder != descriptor) {
            ::dup2(placeholder, descriptor);
            ::close(placeholder);
        }
    }
}

void finish_standard_output() {
    // Cleared so that an old error is not reported as the reason.
    errno = 0;
    std::cout.flush();
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (lost) {
        int error = errno;
        throw OutputError(std::string("cannot write to standard output: ") +
                          (error != 0 ? std::strerror(error) : "the write failed"));
    }
}

} // namespace vek::host
