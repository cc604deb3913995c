// A record of the wire: one TraceLine for every line sent to or received from
// the controller, handed to a TraceSink as it happens. Plain C++; the serial
// link reports to a sink, the programs decide where the lines go (a file,
// standard error, a window's traffic list).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx84r {

struct TraceLine {
    enum class Direction { Sent, Received };
    enum class Note {
        None,
        Incomplete,  // a reply that had no CR LF when its wait ended (bound, hang-up)
        Discarded,   // bytes that came unasked: dropped before a command, or
                     // after the CR LF that ended a reply
    };

    std::chrono::microseconds sinceOpen{0};  // since the port was opened
    Direction direction = Direction::Sent;
    std::string text;  // the bytes of the line, without its CR LF, unescaped
    Note note = Note::None;
    // Bytes that came right after these and were dropped unseen, beyond what
    // a link keeps (kKeptInputBound in protocol/Link.h): counted, not shown.
    std::uint64_t dropped = 0;
};

// Where trace lines go. record() is called on the thread that uses the link
// (the transfer worker's in the window, the main thread in qx84rctl), once
// per line in the order of the wire, and must not throw; a sink that another
// thread reads (a window's model) takes its own lock or queues the line.
class TraceSink {
public:
    virtual ~TraceSink() = default;
    virtual void record(const TraceLine& line) = 0;
};

// Hands every line to each of several sinks, in the order given.
class TraceFanOut : public TraceSink {
public:
    explicit TraceFanOut(std::vector<std::shared_ptr<TraceSink>> sinks)
        : sinks_(std::move(sinks)) {}
    void record(const TraceLine& line) override {
        for (const auto& sink : sinks_)
            if (sink) sink->record(line);
    }

private:
    std::vector<std::shared_ptr<TraceSink>> sinks_;
};

// "12.345 > S400", "12.357 < =12", "13.001 < =1 (incomplete)",
// "13.050 < JUNK (discarded)": seconds since open with three decimals
// (milliseconds, truncated), the direction, the escaped text and the note;
// then, for bytes dropped unseen, "(1048576 more bytes discarded)".
// Without a newline.
std::string formatTraceLine(const TraceLine& line);

// Received bytes cut into trace lines at CR LF. The complete lines come
// first, each with `linesNote`; bytes after the last CR LF, if any, make a
// last line with `restNote`. All lines get `sinceOpen`.
std::vector<TraceLine> receivedTraceLines(std::chrono::microseconds sinceOpen,
                                          std::string_view bytes, TraceLine::Note linesNote,
                                          TraceLine::Note restNote);

// Hands received bytes to `sink` as trace lines: the first complete line
// (the reply) with `firstNote`, every other line, complete or not, with
// `restNote`; `dropped` bytes that followed them unseen are counted on the
// last line. What both links record after a take from the port.
void recordReceived(TraceSink& sink, std::chrono::microseconds sinceOpen, std::string_view bytes,
                    TraceLine::Note firstNote, TraceLine::Note restNote, std::uint64_t dropped = 0);

}  // namespace qx84r
