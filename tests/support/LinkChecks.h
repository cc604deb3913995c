// What the link tests check on every kind of link and every system: which
// LinkError a call ends in, and the trace lines a link writes.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "link/Deadline.h"
#include "protocol/Link.h"
#include "protocol/Trace.h"

namespace qx84r::test {

// The kind of LinkError `call` throws; a failure of the test when it throws
// none.
inline LinkError::Kind kindOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LinkError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no LinkError";
    return LinkError::Kind::Io;
}

// Runs the calling thread's events until `done` holds, at most `bound`;
// false when it never did. A link opened on this thread takes in meanwhile
// what its port receives (as it does between calls in the window), so that
// a wait on its bytesHeld() tells when bytes have arrived, however slow the
// machine.
inline bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const Deadline deadline = Deadline::in(bound);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) return true;
        if (deadline.expired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps every trace line a link records.
struct TraceRecorder : TraceSink {
    std::vector<TraceLine> lines;
    void record(const TraceLine& line) override { lines.push_back(line); }
    // The lines as the trace file shows them, without their times.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const TraceLine& l : lines) {
            const std::string s = formatTraceLine(l);
            out.push_back(s.substr(s.find(' ') + 1));
        }
        return out;
    }
};

}  // namespace qx84r::test
