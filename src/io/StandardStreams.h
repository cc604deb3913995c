// Standard streams that a program was started without (">&-").
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qx84r {

// A standard stream that was closed at start must stay unusable: otherwise
// the next file opened (by Qt, the port, a parameter file) takes its number
// and what is meant for the stream lands there. /dev/null is opened on it in
// the direction that fails, so a write to standard output reports an error as
// a closed stream would. Call it first thing in main().
inline void holdClosedStandardStreams() {
#ifndef _WIN32
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY));
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
#endif
}

}  // namespace qx84r
