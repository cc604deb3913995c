// A controller behind a serial device server (a terminal server, ser2net),
// reached over TCP and named by a port URL (link/PortUrl.h), behind the Link
// interface. Like SerialLink: create, open and use it on one thread; it uses
// the blocking calls of QTcpSocket and needs no event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/Deadline.h"
#include "link/PortUrl.h"
#include "link/Telnet.h"
#include "protocol/Link.h"
#include "protocol/Trace.h"

class QTcpSocket;

namespace qx84r {

class NetworkLink : public Link {
public:
    // For the connection, and for rfc2217:// the server's answers to the
    // line settings, together.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};

    NetworkLink();
    ~NetworkLink() override;
    NetworkLink(const NetworkLink&) = delete;
    NetworkLink& operator=(const NetworkLink&) = delete;

    // Connects within kConnectTimeout. For rfc2217:// also offers the
    // COM-PORT-OPTION and waits until the server has taken 9600 bit/s, 8
    // data bits, no parity, 1 stop bit and no flow control, within the same
    // bound however much the server sends meanwhile. Throws
    // LinkError(OpenFailed) that tells a name not found, a refused
    // connection, an unreachable host, no answer in time, a connection
    // closed by the server and a server without RFC 2217 apart.
    void open(const PortUrl& url);
    void close();
    bool isOpen() const;
    const std::string& portName() const { return url_.text; }

    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }

    // As SerialLink::setTrace: lines sent once handed to the socket, a reply
    // once its CR LF is in, "incomplete" and "discarded" likewise. Telnet
    // commands never show; only the data between them does.
    void setTrace(std::shared_ptr<TraceSink> sink) { trace_ = std::move(sink); }

    // Called, on the link's thread, when the server closes the connection
    // while no call is running; noticed only on a thread that runs an event
    // loop (the window's transfer thread). Set it after open(). Without a
    // handler the next call reports the loss.
    void setIdleLossHandler(std::function<void(const LinkError& lost)> handler);

    // Bytes received and held for the next call, by the link and in the
    // socket's own buffer: never much more than kKeptInputBound, whatever
    // the server sends.
    std::size_t bytesHeld() const;

    void sendLine(std::string_view text) override;
    void discardInput() override;
    std::string awaitReply(std::string_view command) override;
    void pause(std::chrono::milliseconds duration, const CancelToken& cancel) override;

private:
    using Clock = Deadline::Clock;

    // Moves what the socket holds into received_, through the Telnet decoder
    // for rfc2217://, and sends the decoder's answers; beyond the bound the
    // data is only counted.
    void takeIn();
    // Bytes that arrived between our calls (on a thread with an event loop):
    // taken in at once, so that the socket's buffer never grows.
    void onIdleInput();
    // Waits up to `deadline` for more bytes and takes them in. False when
    // none came; then `closed` tells whether the connection has gone.
    bool waitForData(const Deadline& deadline, bool& closed);
    // For rfc2217://: the COM-PORT-OPTION and the line settings, by `deadline`.
    void negotiate(const Deadline& deadline);
    [[noreturn]] void connectFailed(const std::string& reason, const std::string& advice);
    [[noreturn]] void lost(const std::string& doing);
    LinkError::Parts lostParts(const std::string& doing) const;
    // The connection closed between two calls.
    void onIdleClose();
    void requireOpen() const;
    bool telnet() const { return url_.scheme == PortUrl::Scheme::Rfc2217; }
    std::chrono::microseconds sinceOpen() const;
    void traceReceived(std::string_view bytes, TraceLine::Note firstNote, TraceLine::Note restNote,
                       std::uint64_t dropped = 0);

    std::unique_ptr<QTcpSocket> socket_;
    PortUrl url_;
    telnet::Decoder decoder_;
    KeptInput received_;  // data bytes taken from the socket and not yet handed out
    std::shared_ptr<TraceSink> trace_;
    Clock::time_point openedAt_{};
    std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
    std::string lostReason_;  // why the connection was lost, empty while it holds
    std::function<void(const LinkError&)> onIdleLoss_;
    int calls_ = 0;  // calls running; a close seen inside one is theirs to report
};

}  // namespace qx84r
