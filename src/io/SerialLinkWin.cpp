// SerialLink's back end on Windows, on the Win32 port of io/WinSerialPort.h.
// Nothing reads between our calls here, so a device that goes away while the
// link is idle is reported by the next call.
#include "io/SerialLink.h"
#include "io/WinSerialPort.h"
#include "link/Deadline.h"
#include "link/LinkShared.h"
#include "table/Phrase.h"

namespace qx84r {

using std::chrono::milliseconds;

SerialLink::SerialLink() = default;

SerialLink::~SerialLink() {
    close();
}

// The new port stays in a local until it is open, so a failure destroys it on the way out and
// never leaves a half-opened port in port_.
void SerialLink::open(const std::string& portName) {
    beginOpen(portName);

    auto port = std::make_unique<WinSerialPort>();
    // Zero is ERROR_SUCCESS, so only a failure enters this branch. The system's own text is the
    // reason to start with, and the cases below replace it where they can put it more plainly.
    if (const WinSerialPort::ErrorCode error = port->open(portName)) {
        LinkError::Parts parts{
            say(QX84R_TEXT("qx84r::SerialLink", "could not open %1"), {portName}),
            WinSerialPort::errorText(error)};
        switch (WinSerialPort::openProblem(error)) {
            case WinSerialPort::OpenProblem::NoSuchPort:
                parts.reason = words(QX84R_TEXT("qx84r::SerialLink", "no such port"));
                parts.advice = say(QX84R_TEXT("qx84r::SerialLink",
                                              "check the port name and that the adapter is "
                                              "plugged in (%1)"),
                                   {listOfPorts()});
                break;
            case WinSerialPort::OpenProblem::Busy:
                parts.reason =
                    words(QX84R_TEXT("qx84r::SerialLink", "the port is in use by another program"));
                parts.advice =
                    words(QX84R_TEXT("qx84r::SerialLink", "close that program and try again"));
                break;
            case WinSerialPort::OpenProblem::NotASerialPort:
                parts.reason = words(QX84R_TEXT("qx84r::SerialLink", "not a serial port"));
                break;
            case WinSerialPort::OpenProblem::Other:
                break;
        }
        throw LinkError(LinkError::Kind::OpenFailed, std::move(parts));
    }
    openedAt_ = Deadline::Clock::now();
    port_ = std::move(port);
}

// Does no harm on a link that is not open, since resetting an empty port_ does nothing. Otherwise
// the destructor of WinSerialPort closes the handle. lostReason_ is left alone, so fail() can set
// it before it calls this.
void SerialLink::close() {
    hangUpUnreported_ = false;
    port_.reset();
}

// No input is kept in this class between calls: awaitReply() collects into a local, and whatever
// has not been read stays with the driver and is not counted here.
std::size_t SerialLink::bytesHeld() const {
    return 0;
}

bool SerialLink::isOpen() const {
    return port_ && port_->isOpen();
}

// Throws on both paths, so callers need no return after it. A code that deviceGone() knows closes
// the link and becomes a HangUp; any other becomes an Io error and leaves the port open.
void SerialLink::fail(const std::string& doing, std::uint32_t error) {
    if (WinSerialPort::deviceGone(error)) {
        // Report it once and let later calls fail at once.
        lostReason_ = words(QX84R_TEXT("qx84r::SerialLink", "the port went away (unplugged?)"));
        close();
        throw LinkError(LinkError::Kind::HangUp, hangUp(doing));
    }
    throw LinkError(LinkError::Kind::Io,
                    {say(QX84R_TEXT("qx84r::SerialLink", "error on %1"), {portName_}),
                     WinSerialPort::errorText(error), doing});
}

void SerialLink::sendLine(std::string_view text) {
    requireOpen();
    std::string bytes(text);
    bytes += "\r\n";
    // Taken before the write, which may block for as long as the bound allows, so the trace shows
    // when the line was handed over and not when it had gone out.
    const std::chrono::microseconds handedAt = trace_ ? sinceOpen() : std::chrono::microseconds{};
    const milliseconds bound = link_shared::sendBound(bytes.size());
    size_t written = 0;
    if (const WinSerialPort::ErrorCode error = port_->write(bytes, bound, written))
        fail(link_shared::sending(text), error);
    // write() reports a passed bound as success with a short count, so this check is what turns it
    // into an error. The trace below is reached only when the whole line, CR and LF included, was
    // taken.
    if (written < bytes.size()) throw sendTimedOut(text, bound);
    if (trace_)
        trace_->record(
            {handedAt, TraceLine::Direction::Sent, std::string(text), TraceLine::Note::None});
}

void SerialLink::discardInput() {
    requireOpen();
    const std::string doing = link_shared::discardingInput();
    // A device that has gone is reported here, before any input is thrown away.
    if (const WinSerialPort::ErrorCode error = port_->checkDevice()) fail(doing, error);
    KeptInput dropped;
    std::string taken;
    if (trace_) {
        // Take in what the driver holds, so that the trace can show it (its
        // start, and how much more); dropped all the same. Bounded, like the
        // wait for a reply.
        for (int i = 0; i < 64; ++i) {
            taken.clear();
            if (const WinSerialPort::ErrorCode error =
                    port_->readSome(taken, milliseconds{0}, kKeptInputBound))
                fail(doing, error);
            // An empty read means the driver has nothing left; the count of 64 ends the loop on a
            // device that never stops sending.
            if (taken.empty()) break;
            dropped.append(taken);
        }
    }
    if (const WinSerialPort::ErrorCode error = port_->purgeInput()) fail(doing, error);
    // One more look without waiting, for bytes that came in around the purge. It is done with or
    // without a trace; only a trace keeps what it finds.
    taken.clear();
    if (const WinSerialPort::ErrorCode error =
            port_->readSome(taken, milliseconds{0}, kKeptInputBound))
        fail(doing, error);
    if (trace_) {
        dropped.append(taken);
        if (!dropped.empty())
            traceReceived(dropped.kept(), TraceLine::Note::Discarded, TraceLine::Note::Discarded,
                          dropped.dropped());
    }
}

std::string SerialLink::awaitReply(std::string_view command) {
    requireOpen();
    const std::string doing = link_shared::waitingForReply(command);
    const Deadline deadline = Deadline::in(replyTimeout_);
    KeptInput collected;
    // Has to run before fail() or noReply() is thrown, or the trace would lose what had arrived of
    // the reply.
    const auto incomplete = [&] {
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, collected.kept(),
                            TraceLine::Note::Incomplete});
    };
    std::string taken;
    for (;;) {
        // Once the bound has passed, one more look at what is there.
        const milliseconds left = deadline.remaining();
        taken.clear();
        if (const WinSerialPort::ErrorCode error = port_->readSome(taken, left, kKeptInputBound)) {
            incomplete();
            fail(doing, error);
        }
        // A reply may come in pieces, so each piece is added and the whole collection is searched
        // again.
        collected.append(taken);
        if (std::optional<std::string> reply = replyIn(collected, command)) return *reply;
        // Tests the time left as it was before the read. If 3 ms remain and the read uses them up,
        // the loop goes round once more with 0, and a reply found by that last read still counts.
        if (left == milliseconds{0}) {
            incomplete();
            throw noReply(command, collected.kept());
        }
        if (taken.empty()) {
            // A wait that ended with nothing: the device may have gone.
            if (const WinSerialPort::ErrorCode error = port_->checkDevice()) {
                incomplete();
                fail(doing, error);
            }
        }
    }
}

// listPorts() decides which ports appear; portDetails() only adds to them. A port without details
// is listed by name alone, and details for a port that is not listed are ignored. The lookup
// ignores case, as the map is ordered by NameLess.
std::vector<PortInfo> SerialLink::availablePorts() {
    std::vector<PortInfo> ports;
    const auto details = WinSerialPort::portDetails();
    for (const std::string& name : WinSerialPort::listPorts()) {
        const auto d = details.find(name);
        if (d == details.end())
            ports.push_back({name, {}, {}, {}, {}});
        else
            ports.push_back({name,
                             d->second.description,
                             d->second.manufacturer,
                             d->second.serialNumber,
                             {},
                             d->second.latencyTimerMs});
    }
    return ports;
}

}  // namespace qx84r
