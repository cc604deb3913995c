// What the link tests check on every kind of link and every system: which
// LinkError a call ends in, and the trace lines a link writes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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
