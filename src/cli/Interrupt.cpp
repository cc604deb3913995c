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
            // The second request ends the program the usual way.
            if (armedToken == nullptr || gotSignal.exchange(true)) return FALSE;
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

namespace qx84r::cli {

namespace {
// The handler only writes one byte into this pipe; the watcher thread reads
// it and raises the cancel request (which takes a lock, so not in the handler).
int wakePipe[2] = {-1, -1};
std::atomic<bool> gotSignal{false};

constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

extern "C" void onSignal(int) {
    gotSignal.store(true);
    const char byte = kSignalled;
    [[maybe_unused]] const auto n = ::write(wakePipe[1], &byte, 1);
}
}  // namespace

InterruptToCancel::InterruptToCancel(CancelToken& token) : token_(token) {
    if (::pipe(wakePipe) != 0) return;  // no pipe: Ctrl-C keeps its default effect
    ::fcntl(wakePipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(wakePipe[1], F_SETFD, FD_CLOEXEC);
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
    action.sa_flags = SA_RESETHAND | SA_RESTART;  // the second signal ends the program
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    armed_ = true;
}

InterruptToCancel::~InterruptToCancel() {
    if (!armed_) return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    const char byte = kQuit;
    [[maybe_unused]] const auto n = ::write(wakePipe[1], &byte, 1);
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
