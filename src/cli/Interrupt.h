// Turns Ctrl-C (SIGINT), SIGTERM and SIGHUP into a cancel request, so a
// transfer stops between two cells (a read between two commands) and says
// how far it got. Further signals change nothing: the program is never ended
// inside a cell, and ends once the transfer has stopped. On Windows Ctrl-C
// and Ctrl-Break do the same through a console control handler.
#pragma once

#include <thread>

#include "protocol/Link.h"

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
    std::thread watcher_;
    bool armed_ = false;
};

}  // namespace qx84r::cli
