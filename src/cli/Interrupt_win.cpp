#include <windows.h>

#include <atomic>
#include <mutex>

#include "cli/Interrupt.h"

namespace qx84r::cli {

namespace {

// How long a close of the console window, a logoff or a shutdown is held
// at most while the transfer stops. Windows itself ends the program some
// seconds after asking (about 5 s for a close): the cell under way and the
// journal entry take a fraction of that, as every wait of the transfer is
// bounded.
constexpr DWORD kHoldMs = 20000;

// Windows calls the console control handler on a thread of its own, and the
// hidden window's procedure runs on the window's thread; the lock keeps them
// and the destructor apart. It is never held while waiting.
std::mutex handlerMutex;
CancelToken* armedToken = nullptr;
// The thread that runs the transfer and ends the program.
HANDLE mainThread = nullptr;
std::atomic<bool> gotSignal{false};
// A request came: from now on every further one is taken (the program is
// on its way out and says how the transfer ended), also after the
// InterruptToCancel is gone.
std::atomic<bool> leaving{false};
std::atomic<bool> handlerInstalled{false};

// Takes a request to end the program. False when no transfer is armed or
// under way to stop: the request then takes its default course.
bool takeRequest() {
    std::lock_guard lock(handlerMutex);
    if (armedToken == nullptr && !leaving.load()) return false;
    gotSignal.store(true);
    leaving.store(true);
    // Every request cancels; none ends the program inside a cell.
    if (armedToken != nullptr) armedToken->cancel();
    return true;
}

// Waits until the main thread has ended the program, which stops the wait
// with everything else; at most kHoldMs.
void holdUntilTheEnd() {
    HANDLE thread = nullptr;
    {
        std::lock_guard lock(handlerMutex);
        thread = mainThread;
    }
    if (thread != nullptr) WaitForSingleObject(thread, kHoldMs);
}

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return takeRequest() ? TRUE : FALSE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (!takeRequest()) return FALSE;
            // Windows ends the program as soon as this returns: the cell
            // under way and the journal entry must be done by then.
            holdUntilTheEnd();
            return TRUE;
        default:
            return FALSE;
    }
}

// The hidden window. A program that uses user32 (Qt does) hears of a logoff
// or a shutdown only through WM_QUERYENDSESSION and WM_ENDSESSION to its
// top-level windows, not through the console control handler.
constexpr wchar_t kWindowClass[] = L"qx84rctl.SessionEnd";

LRESULT CALLBACK sessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            if (!takeRequest()) return TRUE;
            // Held while the transfer stops; once the program has ended,
            // Windows goes on with the logoff or shutdown by itself.
            ShutdownBlockReasonCreate(
                window,
                L"qx84rctl is stopping a transfer to the controller at a cell boundary "
                L"and writing its journal entry");
            return FALSE;
        case WM_ENDSESSION:
            // The session ends whatever was answered (a forced end): the
            // program is ended once this returns.
            if (wParam != FALSE && takeRequest()) holdUntilTheEnd();
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void runSessionWindow(std::atomic<HWND>* made, HANDLE ready) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    static const ATOM registered = [instance] {
        WNDCLASSW c{};
        c.lpfnWndProc = sessionWindowProc;
        c.hInstance = instance;
        c.lpszClassName = kWindowClass;
        return RegisterClassW(&c);
    }();
    // Top-level and never shown: a message-only window would not be told.
    HWND window = registered == 0 ? nullptr
                                  : CreateWindowExW(0, kWindowClass, L"qx84rctl", WS_OVERLAPPED, 0,
                                                    0, 0, 0, nullptr, nullptr, instance, nullptr);
    made->store(window);
    SetEvent(ready);
    if (window == nullptr) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

InterruptToCancel::InterruptToCancel(CancelToken& token) : token_(token) {
    {
        std::lock_guard lock(handlerMutex);
        armedToken = &token_;
        if (mainThread == nullptr)
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                            &mainThread, SYNCHRONIZE, FALSE, 0);
    }
    // The handler stays once installed: removing it would take the lock
    // that Windows (and Wine) may hold while a handler waits.
    if (!handlerInstalled.exchange(true)) {
        if (SetConsoleCtrlHandler(onConsoleControl, TRUE) == 0) handlerInstalled.store(false);
    }
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ready != nullptr) {
        std::atomic<HWND> made{nullptr};
        watcher_ = std::thread(runSessionWindow, &made, ready);
        WaitForSingleObject(ready, INFINITE);
        CloseHandle(ready);
        sessionWindow_ = made.load();
        if (sessionWindow_ == nullptr) watcher_.join();
    }
    armed_ = handlerInstalled.load();
}

InterruptToCancel::~InterruptToCancel() {
    {
        std::lock_guard lock(handlerMutex);
        armedToken = nullptr;
    }
    if (!watcher_.joinable()) return;
    if (leaving.load()) {
        // The window's thread may be holding the end of the session until
        // the program has ended: it ends with the program.
        watcher_.detach();
        return;
    }
    PostMessageW(static_cast<HWND>(sessionWindow_), WM_CLOSE, 0, 0);
    watcher_.join();
}

bool InterruptToCancel::interrupted() const {
    return gotSignal.load();
}

}  // namespace qx84r::cli
