#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "cli/Interrupt.h"

namespace qx84r::cli {

namespace {
std::atomic<bool> gotSignal{false};
}  // namespace

// The handler only writes the signal's number into the pipe of
// EndingSignals; the watcher thread reads it and raises the cancel request
// (which takes a lock, so not in the handler).
InterruptToCancel::InterruptToCancel(CancelToken& token) : token_(token) {
    if (!signals_.armed()) return;  // the signals keep their default effect
    watcher_ = std::thread([this] {
        const int fd = signals_.wakeFd();
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return;
            unsigned char bytes[64];
            const auto n = ::read(fd, bytes, sizeof bytes);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return;
            bool woken = false;
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == 0) {  // the destructor's wake-up
                    woken = true;
                    continue;
                }
                gotSignal.store(true);
                // Every request cancels; none ends the program inside a cell.
                // The transfer stops at the next cell boundary, which every
                // wait's bound keeps near.
                token_.cancel();
            }
            if (woken) return;
        }
    });
    armed_ = true;
}

InterruptToCancel::~InterruptToCancel() {
    if (!armed_) return;
    signals_.wakeReader();
    watcher_.join();
    // A signal that came after the wake-up is a request all the same.
    unsigned char bytes[64];
    for (ssize_t n; (n = ::read(signals_.wakeFd(), bytes, sizeof bytes)) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            if (bytes[i] != 0) gotSignal.store(true);
    // The program is on its way out and says how the transfer ended; a
    // further signal must not cut that short.
    if (gotSignal.load()) signals_.keepDropping();
}

bool InterruptToCancel::interrupted() const {
    return gotSignal.load();
}

}  // namespace qx84r::cli
