// The one place that decides what a port name stands for: a URL
// (socket://HOST:PORT, rfc2217://HOST:PORT) opens a NetworkLink to a serial
// device server, anything else a SerialLink on a local port.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "protocol/Link.h"
#include "protocol/Trace.h"

namespace qx84r {

struct LinkSettings {
    std::chrono::milliseconds replyTimeout = kDefaultReplyTimeout;
    std::shared_ptr<TraceSink> trace;  // none: no trace; its time starts at the opening
    // Told, on the link's thread, when the port goes away while no call runs
    // on the link: an unplugged adapter, a device server that closes the
    // connection. Only a thread that runs an event loop notices that (the
    // window's transfer thread); on Windows a serial port never tells it.
    // None: the next call reports the loss.
    std::function<void(const LinkError& lost)> onIdleLoss;
};

// Opens the link `portName` names, on the calling thread (use it there).
// Throws LinkError(OpenFailed), also for a malformed URL, before any
// connection is tried. Every wait in it is bounded: a serial port opens at
// once or fails, a network link connects (name look-up included) within
// NetworkLink::kConnectTimeout.
std::unique_ptr<Link> openLink(const std::string& portName, const LinkSettings& settings = {});

// A Link that holds whatever openLink() opened, for an owner that keeps one
// link object for its whole life (qx84rctl's connection). Sending, reading
// and discarding before open() or after close() throw LinkError(NotOpen);
// pause() only waits, open or not.
class PortLink : public Link {
public:
    void open(const std::string& portName, const LinkSettings& settings = {}) {
        link_.reset();
        link_ = openLink(portName, settings);
    }
    void close() { link_.reset(); }
    bool isOpen() const { return link_ != nullptr; }

    void sendLine(std::string_view text) override { opened().sendLine(text); }
    void discardInput() override { opened().discardInput(); }
    std::string awaitReply(std::string_view command) override {
        return opened().awaitReply(command);
    }
    void pause(std::chrono::milliseconds duration, const CancelToken& cancel) override {
        cancel.waitFor(duration);
    }

private:
    Link& opened() {
        if (!link_) throw noPortOpen();
        return *link_;
    }
    std::unique_ptr<Link> link_;
};

}  // namespace qx84r
