#include "Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#ifdef _WIN32
#include <windows.h>

#include <mutex>

namespace qx84r::cli {

namespace {
// Windows calls the console control handler on a thread of its own, so the
// handler may take the token's lock itself. The lock here keeps the handler
// and the destructor apart.
std::mutex handlerMutex;
CancelToken* armedToken = nullptr;
std::atomic<bool> gotSignal{false};

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            std::lock_guard lock(handlerMutex);
            if (armedToken == nullptr) return FALSE;
            // Every request cancels; none ends the program inside a cell.
            gotSignal.store(true);
            armedToken->cancel();
            return TRUE;
        }
        default:
            return FALSE;
    }
}
}  // namespace

InterruptToCancel::InterruptToCancel(CancelToken& token) : token_(token) {
    {
        std::lock_guard lock(handlerMutex);
        armedToken = &token_;
    }
    armed_ = SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

InterruptToCancel::~InterruptToCancel() {
    if (armed_) SetConsoleCtrlHandler(onConsoleControl, FALSE);
    std::lock_guard lock(handlerMutex);
    armedToken = nullptr;
}

bool InterruptToCancel::interrupted() const {
    return gotSignal.load();
}

}  // namespace qx84r::cli
#else
#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace qx84r::cli {

namespace {
// Ctrl-C, a kill or shutdown, and a hang-up of the terminal or the ssh
// session: each asks the transfer to stop between two cells.
constexpr std::array kCaught{SIGINT, SIGTERM, SIGHUP};

// The handler only writes one byte into this pipe; the watcher thread reads
// it and raises the cancel request (which takes a lock, so not in the handler).
int wakePipe[2] = {-1, -1};
std::atomic<bool> gotSignal{false};
std::array<struct sigaction, kCaught.size()> previous{};

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

extern "C" void onSignal(int) {
    const int saved = errno;
    gotSignal.store(true);
    const char byte = kSignalled;
    [[maybe_unused]] const auto n = ::write(wakePipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

InterruptToCancel::InterruptToCancel(CancelToken& token) : token_(token) {
    if (::pipe(wakePipe) != 0) return;  // no pipe: the signals keep their default effect
    ::fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
    // A burst of signals must never block the handler on a full pipe.
    ::fcntl(wakePipe[1], F_SETFL, ::fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    watcher_ = std::thread([this] {
        for (;;) {
            char byte = 0;
            const auto n = ::read(wakePipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || byte == kQuit) return;
            if (byte == kSignalled) token_.cancel();
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESETHAND: a second or third signal is caught too, and never
    // ends the program inside a cell. The transfer stops at the next cell
    // boundary, which every wait's bound keeps near.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &action, &previous[i]);
    armed_ = true;
}

InterruptToCancel::~InterruptToCancel() {
    if (!armed_) return;
    if (gotSignal.load()) {
        // The program is on its way out and says how the transfer ended; a
        // further signal must not cut that short.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (int signo : kCaught) sigaction(signo, &ignore, nullptr);
    } else {
        for (size_t i = 0; i < kCaught.size(); ++i) sigaction(kCaught[i], &previous[i], nullptr);
    }
    const char byte = kQuit;
    for (;;) {
        const auto n = ::write(wakePipe[1], &byte, 1);
        if (n == 1 || errno != EAGAIN) break;
        std::this_thread::yield();  // the watcher empties the pipe
    }
    watcher_.join();
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
}

bool InterruptToCancel::interrupted() const {
    return gotSignal.load();
}

}  // namespace qx84r::cli
#endif
