#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

#include "app/QuitSignals.h"

namespace qx84r {

namespace {
constexpr std::array kCaught{SIGINT, SIGTERM, SIGHUP};

// The handler writes the signal's number into this pipe, which is all it may
// safely do; the notifier reads it on the window's thread.
int wakePipe[2] = {-1, -1};
std::array<struct sigaction, kCaught.size()> previous{};
struct sigaction previousPipe {};

extern "C" void onQuitSignal(int signo) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto n = ::write(wakePipe[1], &byte, 1);  // a full pipe drops it
    errno = saved;
}

QString nameOf(int signo) {
    switch (signo) {
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        default:
            return QStringLiteral("signal %1").arg(signo);
    }
}
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (wakePipe[0] >= 0 || ::pipe(wakePipe) != 0) return;
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // no SA_RESETHAND: a second signal is caught as well
    for (size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &action, &previous[i]);
    // A reader of the trace on standard error that goes away ("--trace - |
    // tee") makes a write fail, which the trace tells; it never ends the window.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
    armed_ = true;
}

QuitSignals::~QuitSignals() {
    if (!armed_) return;
    for (size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

void QuitSignals::drain() {
    unsigned char bytes[16];
    for (;;) {
        const auto n = ::read(wakePipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) emit received(nameOf(bytes[i]));
    }
}

}  // namespace qx84r
