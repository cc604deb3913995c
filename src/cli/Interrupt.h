// Turns every signal that would end the program (Ctrl-C's SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1 and the rest that io/EndingSignals.h lists) into
// a cancel request, so a transfer stops between two cells (a read between
// two commands) and says how far it got. Further signals change nothing: the
// program is never ended inside a cell, and ends once the transfer has
// stopped. A signal ignored when the program started stays ignored. On
// Windows Ctrl-C, Ctrl-Break, closing the console window, logoff and
// shutdown do the same, through a console control handler and a hidden
// window (logoff and shutdown reach a program that uses user32 only as
// window messages); a close, logoff or shutdown is held until the program
// has ended, since Windows ends it once the handler returns.
#pragma once

#include <thread>

#include "protocol/Link.h"

#ifndef _WIN32
#include "io/EndingSignals.h"
#endif

namespace qx84r::cli {

class InterruptToCancel {
public:
    explicit InterruptToCancel(CancelToken& token);
    ~InterruptToCancel();
    InterruptToCancel(const InterruptToCancel&) = delete;
    InterruptToCancel& operator=(const InterruptToCancel&) = delete;

    // True once a signal has asked for the stop.
    bool interrupted() const;

private:
    CancelToken& token_;
#ifndef _WIN32
    EndingSignals signals_;
#else
    void* sessionWindow_ = nullptr;  // the hidden window's HWND
#endif
    // The thread that reads the signals' pipe (POSIX) or runs the hidden window (Windows).
    std::thread watcher_;
    bool armed_ = false;
};

}  // namespace qx84r::cli
