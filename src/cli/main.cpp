#include <QCoreApplication>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "Cli.h"

namespace {

// A standard stream that was closed at start (">&-") must stay unusable:
// otherwise the next file opened (by Qt, the port, a parameter file) takes
// its number and the output meant for it lands there. /dev/null is opened on
// it in the direction that fails, so a write to standard output reports an
// error as a closed stream would.
void holdClosedStandardStreams() {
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

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qx84rctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QX84R_VERSION));
    return qx84r::cli::run(QCoreApplication::arguments());
}
