// Turns the first Ctrl-C (SIGINT) or SIGTERM into a cancel request, so a
// transfer stops between two commands and says how far it got. A second
// signal ends the program the usual way. On Windows the same holds for Ctrl-C
// and Ctrl-Break, through a console control handler.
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
