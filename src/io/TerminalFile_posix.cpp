/*
 * Answers from stat() alone unless the path is a character device, which it opens briefly so that
 * isatty() can tell a terminal from other devices.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/TerminalFile.h"

namespace qx84r {

bool isTerminalOrSerialPort(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool terminal = ::isatty(fd) != 0;
    ::close(fd);
    return terminal;
}

}  // namespace qx84r
