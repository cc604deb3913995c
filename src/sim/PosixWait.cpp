/*
 * Waits for channel descriptors, a wake time, stop signals and the end of stdin in a single ppoll
 * call. prepareWait() blocks the stop signals and builds the mask that lets them in only while
 * ppoll sleeps. A signal that arrives between the flag test and the wait therefore stays pending
 * and interrupts ppoll instead of being missed.
 */
#include "sim/PosixWait.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/Channel.h"
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qx84r::sim::posix {
namespace {

// Of a type that a signal handler may write. It is never reset, so after one stop signal each
// later wait returns true at once.
volatile sig_atomic_t gStopSignal = 0;
void onStopSignal(int signal) {
    gStopSignal = signal;
}

sigset_t gWaitMask;
bool gWatchStdin = false;

timespec toTimespec(std::chrono::nanoseconds d) {
    // ppoll refuses a negative timeout, so a wake time already past becomes zero and the call just
    // polls.
    if (d < std::chrono::nanoseconds::zero()) d = std::chrono::nanoseconds::zero();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

}  // namespace

void prepareWait() {
    struct stat st {};
    gWatchStdin = ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // Saves the previous mask in gWaitMask. The stop signals are then taken out of it, so they get
    // through during the wait even if the process was started with them blocked.
    sigprocmask(SIG_BLOCK, &stopSignals, &gWaitMask);
    sigdelset(&gWaitMask, SIGTERM);
    sigdelset(&gWaitMask, SIGINT);
    sigdelset(&gWaitMask, SIGHUP);
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    ::prctl(PR_SET_TIMERSLACK, 1UL);  // wake up on time for the line pacing
#endif
}

bool waitFor(std::vector<pollfd>& fds, std::optional<std::chrono::steady_clock::time_point> wake) {
    for (;;) {
        if (gStopSignal != 0) return true;
        // Polls a copy, so the extra stdin entry does not show up in the caller's list.
        std::vector<pollfd> all = fds;
        if (gWatchStdin) all.push_back({STDIN_FILENO, POLLIN, 0});
        timespec timeout{};
        // Worked out again on each pass, so interruptions and stdin traffic do not push the wake
        // time back.
        if (wake) timeout = toTimespec(*wake - std::chrono::steady_clock::now());
        const int ready = ::ppoll(all.data(), all.size(), wake ? &timeout : nullptr, &gWaitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw ChannelError(std::string("poll failed: ") + std::strerror(errno));
        }
        for (std::size_t i = 0; i < fds.size(); ++i) fds[i].revents = all[i].revents;
        // Bytes from stdin are thrown away; only its end, a read of zero bytes, or a lasting error
        // matters.
        if (gWatchStdin && (all.back().revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
            if (ready == 1) continue;  // only stdin had something: wait on
        }
        return gStopSignal != 0;
    }
}

}  // namespace qx84r::sim::posix
