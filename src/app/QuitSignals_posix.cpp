#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <memory>

#include "app/QuitSignals.h"
#include "io/EndingSignals.h"
#include "io/QtText.h"

namespace qx84r {

namespace {
// The handler writes the signal's number into the pipe of EndingSignals,
// which is all it may safely do; the notifier reads it on the window's thread.
std::unique_ptr<EndingSignals> caught;
struct sigaction previousPipe {};
}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    if (caught) return;
    // A reader of the trace on standard error that goes away ("--trace - |
    // tee") makes a write fail, which the trace tells; it never ends the window.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
    caught = std::make_unique<EndingSignals>();
    if (!caught->armed()) {
        caught.reset();
        sigaction(SIGPIPE, &previousPipe, nullptr);
        return;
    }
    auto* notifier = new QSocketNotifier(caught->wakeFd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    armed_ = true;
}

QuitSignals::~QuitSignals() {
    if (!armed_) return;
    caught.reset();
    sigaction(SIGPIPE, &previousPipe, nullptr);
}

// A session's end reaches a POSIX program as SIGHUP or SIGTERM.
void QuitSignals::holdSessionEndDuringWrites(AppController*, QWidget*) {}

void QuitSignals::drain() {
    if (!caught) return;
    unsigned char bytes[16];
    for (;;) {
        const auto n = ::read(caught->wakeFd(), bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i)
            if (bytes[i] != 0) emit received(toQString(EndingSignals::nameOf(bytes[i])));
    }
}

}  // namespace qx84r
