#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "io/EndingSignals.h"

namespace qx84r {

namespace {

struct Listed {
    int signo;
    const char* name;
    bool fault;  // the program's own fault or abort() raises it too
};

constexpr Listed kListed[] = {
    {SIGHUP, "SIGHUP", false},       {SIGINT, "SIGINT", false},       {SIGQUIT, "SIGQUIT", false},
    {SIGTERM, "SIGTERM", false},     {SIGUSR1, "SIGUSR1", false},     {SIGUSR2, "SIGUSR2", false},
    {SIGALRM, "SIGALRM", false},     {SIGVTALRM, "SIGVTALRM", false}, {SIGPROF, "SIGPROF", false},
    {SIGIO, "SIGIO", false},         {SIGXCPU, "SIGXCPU", false},     {SIGXFSZ, "SIGXFSZ", false},
#ifdef SIGSTKFLT
    {SIGSTKFLT, "SIGSTKFLT", false},
#endif
#ifdef SIGPWR
    {SIGPWR, "SIGPWR", false},
#endif
    {SIGILL, "SIGILL", true},        {SIGTRAP, "SIGTRAP", true},      {SIGABRT, "SIGABRT", true},
    {SIGBUS, "SIGBUS", true},        {SIGFPE, "SIGFPE", true},        {SIGSEGV, "SIGSEGV", true},
    {SIGSYS, "SIGSYS", true},
};

// What the handler reads. The pipe is made once and never closed.
int wakePipe[2] = {-1, -1};
std::atomic<bool> requesting{false};
std::atomic<bool> someoneArmed{false};
bool isFault[NSIG] = {};
bool installed[NSIG] = {};
struct sigaction previous[NSIG];

extern "C" void onEndingSignal(int signo, siginfo_t* info, void*) {
    const int saved = errno;
    const bool sentByAnother = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
    if (signo > 0 && signo < NSIG && isFault[signo] && !sentByAnother) {
        // The program's own fault: its default action, once this handler
        // returns (the signal is held back until then).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signo, &fallback, nullptr);
        ::raise(signo);
        errno = saved;
        return;
    }
    if (signo == SIGXFSZ && !sentByAnother) {
        // The program's own write went past the file size limit: that write
        // fails (EFBIG) and is told; it asks nothing to stop.
        errno = saved;
        return;
    }
    if (requesting.load()) {
        const auto byte = static_cast<unsigned char>(signo);
        [[maybe_unused]] const auto n = ::write(wakePipe[1], &byte, 1);  // a full pipe drops it
    }
    errno = saved;
}

bool makePipe() {
    if (wakePipe[0] >= 0) {
        // Bytes of an earlier arming are not requests to this one.
        unsigned char stale[64];
        while (::read(wakePipe[0], stale, sizeof stale) > 0) {
        }
        return true;
    }
    int ends[2];
    if (::pipe(ends) != 0) return false;
    for (int fd : ends) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    wakePipe[0] = ends[0];
    wakePipe[1] = ends[1];
    return true;
}

template <typename Each>
void forEachListed(Each each) {
    for (const Listed& s : kListed) each(s.signo, s.fault);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) each(signo, false);
}

}  // namespace

EndingSignals::EndingSignals() {
    if (someoneArmed.exchange(true)) return;
    if (!makePipe()) {
        someoneArmed.store(false);
        return;
    }
    requesting.store(true);
    struct sigaction action {};
    action.sa_sigaction = onEndingSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: a second or third signal is caught too. SA_RESTART:
    // the calls it interrupts go on.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    forEachListed([&](int signo, bool fault) {
        struct sigaction now {};
        if (signo <= 0 || signo >= NSIG || ::sigaction(signo, nullptr, &now) != 0) return;
        const bool ignored = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
        const bool byDefault = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
        if (ignored || (fault && !byDefault)) return;
        isFault[signo] = fault;
        if (::sigaction(signo, &action, &previous[signo]) == 0) installed[signo] = true;
    });
    armed_ = true;
}

EndingSignals::~EndingSignals() {
    if (!armed_) return;
    if (dropping_) return;  // the handlers stay, dropping what comes
    requesting.store(false);
    for (int signo = 1; signo < NSIG; ++signo) {
        if (!installed[signo]) continue;
        ::sigaction(signo, &previous[signo], nullptr);
        installed[signo] = false;
    }
    someoneArmed.store(false);
}

int EndingSignals::wakeFd() const {
    return armed_ ? wakePipe[0] : -1;
}

void EndingSignals::wakeReader() const {
    if (!armed_) return;
    const unsigned char byte = 0;
    for (;;) {
        const auto n = ::write(wakePipe[1], &byte, 1);
        if (n == 1 || (errno != EINTR && errno != EAGAIN)) return;
        ::sched_yield();  // a full pipe: the reader empties it
    }
}

void EndingSignals::keepDropping() {
    if (!armed_) return;
    dropping_ = true;
    requesting.store(false);
}

std::string EndingSignals::nameOf(int signo) {
    for (const Listed& s : kListed)
        if (s.signo == signo) return s.name;
    if (signo >= SIGRTMIN && signo <= SIGRTMAX)
        return signo == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(signo - SIGRTMIN);
    return "signal " + std::to_string(signo);
}

}  // namespace qx84r
