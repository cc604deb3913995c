// The real serial port behind the Link interface: on QtSerialPort
// (SerialLinkQt.cpp), and on Windows on the plain Win32 calls
// (io/WinSerialPort.h, SerialLinkWin.cpp). Create, open and use
// it on one thread (the transfer worker's); it uses blocking calls and needs
// no event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Link.h"
#include "protocol/Trace.h"

#ifdef _WIN32
namespace qx84r {
class WinSerialPort;
}
#else
class QSerialPort;
#endif

namespace qx84r {

struct PortInfo {
    std::string name;          // what --port takes: "/dev/ttyUSB0", "COM3"
    std::string description;   // "USB-Serial Controller", may be empty
    std::string manufacturer;  // the adapter's maker: "FTDI", may be empty
    std::string serialNumber;  // the adapter's serial number, may be empty
    // The name that stays the same after a re-plug (link/StablePortName.h),
    // also taken by --port; empty when the port has none.
    std::string stableName;
    // A USB adapter's latency timer (link/UsbLatency.h), when it has one: how
    // long it holds received bytes, and (Linux) the file that sets it.
    std::optional<int> latencyTimerMs = std::nullopt;
    std::string latencyTimerFile = {};
};

class SerialLink : public Link {
public:
    SerialLink();
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens the port at 9600 bit/s, no parity, 8 data bits, 1 stop bit, no
    // flow control. `portName` is a path (/dev/ttyUSB0) or a name that
    // QSerialPortInfo lists (ttyUSB0); on Windows a COM name (COM3, COM10).
    // Throws LinkError(OpenFailed) with a message that tells no such device,
    // permission denied (join the dialout group) and busy apart.
    void open(const std::string& portName);
    void close();
    bool isOpen() const;
    const std::string& portName() const { return portName_; }

    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }

    // Called, on the port's thread, when the device goes away while no call
    // is running (noticed by QSerialPort's own reading on a thread with an
    // event loop, within moments of an unplug). Without a handler the next
    // call reports it. On Windows the handler is never called: nothing reads
    // between our calls there, and the next call reports the loss.
    void setIdleLossHandler(std::function<void(const LinkError& lost)> handler) {
        onIdleLoss_ = std::move(handler);
    }

    // Every line on the wire from now on goes to `sink` as a TraceLine (see
    // protocol/Trace.h); nullptr stops the trace. Lines sent are recorded
    // once handed to the port, a reply once its CR LF is in (so one that
    // came in pieces is one line), what a wait ended without as
    // "incomplete", and bytes dropped before a command, or after a reply's
    // CR LF, as "discarded". The sink is called on the thread that calls
    // sendLine, discardInput and awaitReply, inside those calls; set it on
    // that thread, or before open(). Times count from open(). Without a sink
    // the link does no trace work at all.
    void setTrace(std::shared_ptr<TraceSink> sink) { trace_ = std::move(sink); }

    // Bytes received and held for the next call, by the link and in the
    // port's own buffer: never much more than kKeptInputBound, whatever the
    // device sends. On Windows nothing is read between calls: 0.
    std::size_t bytesHeld() const;

    void sendLine(std::string_view text) override;
    void discardInput() override;
    std::string awaitReply(std::string_view command) override;
    void pause(std::chrono::milliseconds duration, const CancelToken& cancel) override;

    // COM1 on Windows, /dev/ttyS0 elsewhere.
    static std::string defaultPortName();
    static std::vector<PortInfo> availablePorts();

private:
    // What every open does first, on either back end: closes the port in
    // use, forgets an earlier loss, refuses an empty name.
    void beginOpen(const std::string& portName);
    // Throws LinkError(NotOpen), saying so when the connection was lost;
    // HangUp once for a hang-up noticed while the port was idle.
    void requireOpen();
    LinkError::Parts hangUp(const std::string& doing) const;
    // The errors every back end reports alike: a send the port did not take
    // within `bound`, a reply that did not complete in time (with what came),
    // more bytes than a link keeps without a CR LF among them.
    LinkError sendTimedOut(std::string_view text, std::chrono::milliseconds bound) const;
    LinkError noReply(std::string_view command, const std::string& collected) const;
    LinkError streamed(std::string_view command) const;
    // What the system calls the port: the path on Unix-like systems, where
    // QSerialPort also takes a bare name from /dev.
    static std::string systemLocation(const std::string& name);
    // "available ports: COM1, COM3", or that there are none.
    static std::string listOfPorts();
    std::chrono::microseconds sinceOpen() const;
    // Received bytes to the trace, cut at CR LF: the first complete line
    // with `firstNote`, every later line and a rest without CR LF with
    // `restNote`. Only with a sink set.
    void traceReceived(std::string_view bytes, TraceLine::Note firstNote, TraceLine::Note restNote,
                       std::uint64_t dropped = 0);
    // What awaitReply does with what it took in: returns the reply, if it
    // has come, with the trace told; throws when more than the link keeps
    // came without one. Nothing while a reply may still complete.
    std::optional<std::string> replyIn(KeptInput& collected, std::string_view command);
#ifdef _WIN32
    // Throws LinkError for a failed Win32 call: Io, or HangUp (closing the
    // port) when the device has gone.
    [[noreturn]] void fail(const std::string& doing, std::uint32_t error);

    std::unique_ptr<WinSerialPort> port_;
#else
    // Throws LinkError for the port's current error; a hang-up closes the port.
    [[noreturn]] void fail(const std::string& doing);
    // A port error noticed by QSerialPort itself, between our calls, on a
    // thread that runs an event loop.
    void onIdleError(QSerialPort* port, int error);
    // The loss in plain words, from QSerialPort's error.
    std::string lostReason(int error) const;
    // Moves what QSerialPort holds into input_, beyond the bound only counted.
    void takeIn();
    // Bytes QSerialPort read on its own between our calls (on a thread with
    // an event loop): taken in, so that its buffer never grows.
    void onIdleInput(QSerialPort* port);

    std::unique_ptr<QSerialPort> port_;
    KeptInput input_;  // taken from the port and not yet handed out or dropped
    int calls_ = 0;    // calls running; what arrives inside one is theirs to take
#endif
    std::string portName_;
    std::shared_ptr<TraceSink> trace_;
    std::chrono::steady_clock::time_point openedAt_{};
    std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
    std::string lostReason_;         // why the connection was lost, empty while it holds
    bool hangUpUnreported_ = false;  // lost while idle; the next call reports it
    std::function<void(const LinkError&)> onIdleLoss_;
};

}  // namespace qx84r
