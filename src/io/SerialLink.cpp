// SerialLink: what every system shares. The back ends are in
// SerialLinkQt.cpp (QtSerialPort) and SerialLinkWin.cpp (the Win32 port of
// io/WinSerialPort.h); the build picks one.
#include "io/SerialLink.h"

#include "link/Deadline.h"
#include "link/LinkShared.h"
#include "table/Phrase.h"
#include "table/Text.h"

namespace qx84r {

// Only builds the message: lostReason_ and portName_ must already hold the loss and its port when
// this is called, as in requireOpen(), where both outlast close().
LinkError::Parts SerialLink::hangUp(const std::string& doing) const {
    return link_shared::lostConnection(
        systemLocation(portName_), lostReason_, doing,
        words(QX84R_TEXT("qx84r::SerialLink",
                         "check the cable and the adapter, then open the port again")));
}

std::chrono::microseconds SerialLink::sinceOpen() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(Deadline::Clock::now() -
                                                                 openedAt_);
}

void SerialLink::traceReceived(std::string_view bytes, TraceLine::Note firstNote,
                               TraceLine::Note restNote, std::uint64_t dropped) {
    recordReceived(*trace_, sinceOpen(), bytes, firstNote, restNote, dropped);
}

// An empty result leaves the bytes in `collected`, so a caller can append what arrives next and
// ask again until its deadline. The other two outcomes empty the buffer.
std::optional<std::string> SerialLink::replyIn(KeptInput& collected, std::string_view command) {
    const Framing framing = framingOf(collected);
    if (framing == Framing::Reply) {
        if (trace_)
            traceReceived(collected.kept(), TraceLine::Note::None, TraceLine::Note::Discarded,
                          collected.dropped());
        // Copied before clear() empties the buffer. All kept bytes are returned, not cut at the CR
        // LF, even though the trace marks what follows the first line as discarded.
        std::string reply = collected.kept();
        collected.clear();
        return reply;
    }
    if (framing == Framing::Streamed) {
        if (trace_)
            trace_->record({sinceOpen(), TraceLine::Direction::Received, collected.kept(),
                            TraceLine::Note::Incomplete, collected.dropped()});
        // Emptied before the throw, or the next command would find these bytes and take them for
        // the start of its reply.
        collected.clear();
        throw streamed(command);
    }
    return std::nullopt;
}

void SerialLink::requireOpen() {
    if (isOpen()) return;
    // Must come before the lostReason_ test, since an idle loss sets both. With no handler, the
    // first call after an unplug throws HangUp; the next finds the flag cleared but the reason
    // kept, and throws the error below.
    if (hangUpUnreported_) {
        close();  // forgets the loss too: it is reported once
        throw LinkError(LinkError::Kind::HangUp, hangUp({}));
    }
    if (!lostReason_.empty())
        throw link_shared::notConnected(systemLocation(portName_), lostReason_);
    throw link_shared::noneOpen(words(QX84R_TEXT("qx84r::SerialLink", "no serial port is open")));
}

LinkError SerialLink::sendTimedOut(std::string_view text, std::chrono::milliseconds bound) const {
    return link_shared::sendTimedOut(
        text, systemLocation(portName_),
        say(QX84R_TEXT("qx84r::SerialLink",
                       "the port took nothing within %1 (flow control or a stuck adapter?)"),
            {formatDuration(bound)}));
}

LinkError SerialLink::noReply(std::string_view command, const std::string& collected) const {
    return link_shared::noReply(command, replyTimeout_, collected);
}

LinkError SerialLink::streamed(std::string_view command) const {
    const std::string location = systemLocation(portName_);
    return link_shared::streamed(
        command, location,
        say(QX84R_TEXT("qx84r::SerialLink",
                       "check that the controller, and no other device, is connected to %1"),
            {location}));
}

// Lists the ports anew on each call, so an error's advice shows what is there at that moment.
std::string SerialLink::listOfPorts() {
    const std::vector<PortInfo> ports = availablePorts();
    if (ports.empty())
        return words(
            QX84R_TEXT("qx84r::SerialLink", "no serial ports were found on this computer"));
    std::string list;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (i > 0) list += ", ";
        list += ports[i].name;
    }
    return say(QX84R_TEXT("qx84r::SerialLink", "available ports: %1"), {list});
}

// Does not touch or check the port: a connection lost meanwhile shows up in the next call that
// needs it.
void SerialLink::pause(std::chrono::milliseconds duration, const CancelToken& cancel) {
    cancel.waitFor(duration);
}

std::string SerialLink::defaultPortName() {
#ifdef _WIN32
    return "COM1";
#else
    return "/dev/ttyS0";
#endif
}

// "ttyUSB0" becomes "/dev/ttyUSB0"; a name that starts with a slash stays as it is, and an empty
// one stays empty rather than becoming "/dev/".
std::string SerialLink::systemLocation(const std::string& name) {
#ifndef _WIN32
    // QSerialPort also takes a bare name from /dev.
    if (!name.empty() && name.front() != '/') return "/dev/" + name;
#endif
    return name;
}

void SerialLink::beginOpen(const std::string& portName) {
    close();
    portName_ = portName;
    // Without this, a later call after a failed open would blame the earlier loss instead of
    // saying that no port is open.
    lostReason_.clear();
    // Checked last, so even an empty name closes the port in use and replaces portName_.
    if (portName.empty())
        throw LinkError(LinkError::Kind::OpenFailed,
                        {{}, words(QX84R_TEXT("qx84r::SerialLink", "no serial port was given"))});
}

}  // namespace qx84r
